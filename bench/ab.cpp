// Two builds of NALT on one shape, called in turn: whether a path pays for
// itself.  Build the library once as it is and once without the path (or
// with a constant changed), then
//
//   nalt_ab A/NALT.so B/NALT.so ROUTINE ROWS COLS [ROUNDS [PLACEMENTS]]
//
// ROUTINE is maxRow, rowCumsum, rowCumprod, yseqlogconstructor or lassoC
// (ROWS groups of COLS coefficients).  Each round times a batch of calls of
// each library (at least 2 ms, the order alternating from round to round),
// each call after its matrix and output were written afresh, as the sweep
// does (see fresh_calls.h), then a batch of calls again and again on the
// same matrix, as a fit's loop or a benchmark loop makes them, timed as a
// whole.  It prints both readings, the median over the rounds of A's time
// over B's: above 1, B is faster.  Both write into the same separate
// output arrays.  With PLACEMENTS above 1, the arrays move that many times
// to other offsets within their pages (the same for both libraries), and
// the line gives the geometric mean of the medians and their range: how
// fast a traversal runs depends on where its arrays lie against each other
// by up to a third.
// bench/loop_library.cpp built as B sets a build against the loops,
// bench/eigen_library.cpp against Eigen.
#include <dlfcn.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fresh_calls.h"
#include "nalt.h"

namespace {

// The routines' signatures, from the library's header (nothing is linked).
using RowFn = decltype(&::maxRow);
using SeqFn = decltype(&::yseqlogconstructor);
using LassoFn = decltype(&::lassoC);

void* open_routine(const char* path, const char* routine) {
  void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!h) std::fprintf(stderr, "%s\n", dlerror()), std::exit(1);
  void* f = dlsym(h, routine);
  if (!f) std::fprintf(stderr, "%s: no %s\n", path, routine), std::exit(1);
  return f;
}

double* pages(std::size_t n) {
  const std::size_t bytes = std::max<std::size_t>(n, 1) * sizeof(double);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) std::perror("mmap"), std::exit(1);
  std::memset(p, 0, bytes);
  return static_cast<double*>(p);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: nalt_ab A.so B.so ROUTINE ROWS COLS [ROUNDS]\n");
    return 2;
  }
  const std::string routine = argv[3];
  const std::int32_t rows = std::atoi(argv[4]), cols = std::atoi(argv[5]);
  const int rounds = argc > 6 ? std::atoi(argv[6]) : 31;
  const int placements = argc > 7 ? std::max(1, std::min(8, std::atoi(argv[7]))) : 1;
  void* fn[2] = {open_routine(argv[1], routine.c_str()), open_routine(argv[2], routine.c_str())};

  const std::size_t n = static_cast<std::size_t>(rows) * cols;
  // Room for the offsets of the placements (in doubles).
  constexpr std::size_t kOffsets[] = {0, 8, 64, 136, 264, 520, 1032, 2056};
  constexpr std::size_t kRoom = 4096;
  double *a0 = pages(n + kRoom), *b0 = pages(n + kRoom), *out0 = pages(n + kRoom), *w = pages(rows),
         *norms = pages(rows);
  double *a = a0, *b = b0, *out = out0;
  std::vector<std::int32_t> y(rows);
  std::uint64_t s = 42;
  auto next = [&] { return s = s * 6364136223846793005u + 1442695040888963407u; };
  // Values near 1 keep running products away from overflow and subnormals.
  for (std::size_t k = 0; k < n + kRoom; ++k) a0[k] = 0.5 + (next() >> 11) * 0x1p-53, b0[k] = a0[k] + 1.0;
  for (std::int32_t i = 0; i < rows; ++i)
    y[i] = static_cast<std::int32_t>((next() >> 33) % cols), w[i] = 0.01 * ((next() >> 11) % 200);

  auto call = [&](int which) {
    if (routine == "yseqlogconstructor") {
      reinterpret_cast<SeqFn>(fn[which])(a, b, &rows, &cols, y.data(), out);
    } else if (routine == "lassoC") {
      double lambda = 0.3;
      reinterpret_cast<LassoFn>(fn[which])(a, &lambda, w, &cols, &rows, norms, out);
    } else {
      reinterpret_cast<RowFn>(fn[which])(a, &rows, &cols, out);
    }
  };
  // The copies the calls start from.
  const std::size_t outCount = routine == "maxRow" ? rows : n;
  double *aFresh = pages(n), *outFresh = pages(outCount);
  std::memcpy(aFresh, a, n * sizeof(double));
  const double clock = fresh_calls::clock_seconds();
  auto seconds = [&](int which, int batch) {
    return fresh_calls::seconds(
        batch,
        [&] {
          std::memcpy(a, aFresh, n * sizeof(double));
          std::memcpy(out, outFresh, outCount * sizeof(double));
        },
        [&] { call(which); }, clock);
  };
  // The same calls on one matrix, one after another: the first finds the
  // caches as the call before left them, the rest as the same call did.
  auto again = [&](int which, int batch) {
    call(which);
    asm volatile("" ::: "memory");
    const auto t0 = fresh_calls::Clock::now();
    for (int k = 0; k < batch; ++k) {
      call(which);
      asm volatile("" ::: "memory");
    }
    return std::chrono::duration<double>(fresh_calls::Clock::now() - t0).count();
  };
  int batch = 1;
  while (seconds(0, batch) < 2e-3) batch *= 2;
  int againBatch = 1;
  while (again(0, againBatch) < 2e-3) againBatch *= 2;

  const double gb = (routine == "maxRow" ? n + rows : 2.0 * n) * sizeof(double) / 1e9;
  // Per reading (fresh copies, called again): the geometric mean of the
  // placements' medians, and their range.
  struct Reading {
    double logMean = 0, low = HUGE_VAL, high = 0;
  } reading[2];
  for (int p = 0; p < placements; ++p) {
    const std::size_t offset = kOffsets[p];
    a = a0 + offset, b = b0 + offset, out = out0 + (3 * offset) % 512;
    std::memcpy(aFresh, a, n * sizeof(double));  // the values at this placement
    std::vector<double> ratio[2], best[2][2];
    for (int r = 0; r < rounds; ++r) {
      double t[2][2];
      const int first = r % 2;
      t[0][first] = seconds(first, batch);
      t[0][1 - first] = seconds(1 - first, batch);
      t[1][first] = again(first, againBatch);
      t[1][1 - first] = again(1 - first, againBatch);
      for (int k = 0; k < 2; ++k) {
        ratio[k].push_back(t[k][0] / t[k][1]);
        for (int i = 0; i < 2; ++i) best[k][i].push_back(t[k][i] / (k == 0 ? batch : againBatch));
      }
    }
    for (int k = 0; k < 2; ++k) {
      std::sort(ratio[k].begin(), ratio[k].end());
      for (auto& v : best[k]) std::sort(v.begin(), v.end());
    }
    if (placements == 1) {
      const char* name[2] = {"fresh copies", "called again"};
      std::printf("%s %d x %d: A/B time", routine.c_str(), rows, cols);
      for (int k = 0; k < 2; ++k)
        std::printf("%s %s %.3f (rounds %.3f to %.3f), A %.1f GB/s, B %.1f GB/s", k ? ";" : "", name[k],
                    ratio[k][ratio[k].size() / 2], ratio[k].front(), ratio[k].back(), gb / best[k][0][0],
                    gb / best[k][1][0]);
      std::printf("\n");
      return 0;
    }
    for (int k = 0; k < 2; ++k) {
      const double median = ratio[k][ratio[k].size() / 2];
      reading[k].logMean += std::log(median) / placements;
      reading[k].low = std::min(reading[k].low, median), reading[k].high = std::max(reading[k].high, median);
    }
  }
  std::printf(
      "%s %d x %d: A/B time over %d placements: fresh copies %.3f (medians %.3f to %.3f); called again "
      "%.3f (medians %.3f to %.3f)\n",
      routine.c_str(), rows, cols, placements, std::exp(reading[0].logMean), reading[0].low, reading[0].high,
      std::exp(reading[1].logMean), reading[1].low, reading[1].high);
  return 0;
}
