// Many threads calling all five routines at once, each on its own arrays:
// the results must be those of a run on one thread.  Built under
// ThreadSanitizer this also shows the routines share nothing.
#include <gtest/gtest.h>

#include <thread>

#include "impls.h"
#include "random_values.h"
#include "support.h"

namespace nalt_test {
namespace {

// One thread's work: every routine on matrices of its own; returns all the
// outputs one after the other.
std::vector<double> work(std::uint64_t seed) {
  Rng rng(seed);
  const std::int32_t rows = static_cast<std::int32_t>(rng.range(1, 700));
  const std::int32_t cols = static_cast<std::int32_t>(rng.range(1, 40));
  const std::size_t n = static_cast<std::size_t>(rows) * cols;
  const std::vector<double> a = draw_values(rng, n), b = draw_values(rng, n);
  std::vector<std::int32_t> y(rows);
  for (std::int32_t& c : y) c = static_cast<std::int32_t>(rng.range(-1, cols));
  std::vector<double> weights(rows, 0.25), out;

  std::vector<double> m(rows), s(n), p(n), r(n), norms(rows, 0.0), g(n), soft(n), softNorms(n);
  maxRow(a.data(), &rows, &cols, m.data());
  rowCumsum(a.data(), &rows, &cols, s.data());
  rowCumprod(a.data(), &rows, &cols, p.data());
  yseqlogconstructor(a.data(), b.data(), &rows, &cols, y.data(), r.data());
  double lambda = 0.5;
  lassoC(a.data(), &lambda, weights.data(), &cols, &rows, norms.data(), g.data());
  const std::int32_t one = 1, all = static_cast<std::int32_t>(n);
  std::vector<double> softWeights(n, 0.5);
  double lambda1 = 0.5;
  lassoC(b.data(), &lambda1, softWeights.data(), &one, &all, softNorms.data(), soft.data());
  for (const auto* v : {&m, &s, &p, &r, &norms, &g, &soft, &softNorms})
    out.insert(out.end(), v->begin(), v->end());
  out.push_back(lambda);
  return out;
}

TEST(Concurrency, ThreadsGiveTheSingleThreadedResults) {
  constexpr int kThreads = 12, kRounds = 20;
  std::vector<std::vector<double>> want(kThreads);
  for (int t = 0; t < kThreads; ++t) want[t] = work(100 + t);

  std::vector<std::string> diffs(kThreads);
  std::vector<std::thread> pool;
  for (int t = 0; t < kThreads; ++t)
    pool.emplace_back([&, t] {
      for (int round = 0; round < kRounds && diffs[t].empty(); ++round)
        diffs[t] = first_difference(want[t], work(100 + t));
    });
  for (std::thread& th : pool) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(diffs[t], "") << "thread " << t;
}

}  // namespace
}  // namespace nalt_test
