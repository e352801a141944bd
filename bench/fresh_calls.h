// Timing calls as the host makes them: before each call its matrix and
// output are written afresh (R's .C copies every argument), and the call
// alone is timed, less what reading the clock takes.  A call on a matrix
// the same call has just read finds its lines in the caches, as a caller
// that reads one matrix again and again does: nalt_ab reads that too, as
// a second reading, but with several kinds in turn the loop compiled twice
// read half its own speed so.
#ifndef NALT_BENCH_FRESH_CALLS_H
#define NALT_BENCH_FRESH_CALLS_H

#include <algorithm>
#include <chrono>
#include <vector>

namespace fresh_calls {

using Clock = std::chrono::steady_clock;

// What reading the clock twice takes: the median of many tries.
inline double clock_seconds() {
  std::vector<double> tries(1001);
  for (double& t : tries) {
    const auto t0 = Clock::now();
    t = std::chrono::duration<double>(Clock::now() - t0).count();
  }
  std::nth_element(tries.begin(), tries.begin() + tries.size() / 2, tries.end());
  return tries[tries.size() / 2];
}

// The seconds of `calls` calls of call(), each after refresh(); clock is
// clock_seconds().
template <class Refresh, class Call>
double seconds(int calls, Refresh&& refresh, Call&& call, double clock) {
  double total = 0;
  for (int k = 0; k < calls; ++k) {
    refresh();
    asm volatile("" ::: "memory");
    const auto t0 = Clock::now();
    call();
    asm volatile("" ::: "memory");
    total += std::chrono::duration<double>(Clock::now() - t0).count() - clock;
  }
  return total;
}

}  // namespace fresh_calls

#endif
