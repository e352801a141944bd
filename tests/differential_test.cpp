// The library (and each variant built for the tests) against the literal
// reference on random shapes and values, bit for bit, with every allowed
// alias.  Each array sits between runs of
// sentinels, so a write outside it shows up as a changed sentinel, and
// positions that must not be written keep the sentinel they started with.
//
// NALT_DIFF_CASES sets the number of cases (default below); NALT_DIFF_SEED
// the first seed.  A failure names the routine, the shape, the alias, the
// seed and the first differing position.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "impls.h"
#include "random_values.h"
#include "support.h"

namespace nalt_test {
namespace {

constexpr int kPad = 12;

// A double array with sentinels on both sides; the front run is 8 to 11
// long so that the array starts at every offset within 32 bytes.
struct Padded {
  Padded(std::size_t n, int front) : front(front), v(n + front + kPad, kSentinel) {}
  double* data() { return v.data() + front; }
  int front;
  std::vector<double> v;
};

std::int64_t env_int(const char* name, std::int64_t fallback) {
  const char* s = std::getenv(name);
  return s && *s ? std::strtoll(s, nullptr, 10) : fallback;
}

const std::int32_t kEdgeCounts[] = {-2,  -1,  0,   1,   2,    3,    4,    5,    6,    7,    8,    9,    15,
                                    16,  17,  31,  32,  33,   63,   64,   65,   127,  128,  129,  255,  256,
                                    257, 511, 512, 513, 1023, 1024, 1025, 2047, 2048, 2049, 4095, 4096, 4097};

// A count up to max: often one at a vector width or block edge, sometimes
// zero or negative.
std::int32_t draw_count(Rng& rng, std::int64_t max) {
  if (rng.chance(0.5)) {
    for (;;) {
      const std::int32_t c = kEdgeCounts[rng.below(std::size(kEdgeCounts))];
      if (c <= max) return c;
    }
  }
  return static_cast<std::int32_t>(rng.range(1, std::max<std::int64_t>(1, max)));
}

// Up to about 2^17 positions, mostly far fewer.
std::int64_t draw_budget(Rng& rng) {
  return std::int64_t{1} << (rng.chance(0.1) ? rng.range(12, 17) : rng.range(0, 13));
}

// Row and column counts with a product within a budget.
std::pair<std::int32_t, std::int32_t> draw_shape(Rng& rng) {
  const std::int64_t budget = draw_budget(rng);
  if (rng.chance(0.5)) {
    const std::int32_t r = draw_count(rng, 4097);
    return {r, draw_count(rng, std::max<std::int64_t>(1, budget / std::max(r, 1)))};
  }
  const std::int32_t c = draw_count(rng, 4097);
  return {draw_count(rng, std::max<std::int64_t>(1, budget / std::max(c, 1))), c};
}

std::size_t positions(std::int32_t r, std::int32_t c) {
  return r > 0 && c > 0 ? static_cast<std::size_t>(r) * static_cast<std::size_t>(c) : 0;
}

struct Outcome {
  std::string where;  // empty when library and reference agree
};

// Compares one named array of both runs, sentinels included.
void compare(std::string& where, const char* name, const Padded& want, const Padded& got) {
  if (!where.empty()) return;
  const std::string d = first_difference(want.v, got.v);
  if (!d.empty()) {
    where = std::string(name) + ": " + d + " (array starts at position " + std::to_string(want.front) + ")";
  }
}

std::string run_lasso(Rng& rng) {
  std::int32_t size;
  const std::uint64_t pick = rng.below(10);
  if (pick < 4)
    size = 1;
  else if (pick < 9)
    size = static_cast<std::int32_t>(rng.range(-2, 16));
  else
    size = static_cast<std::int32_t>(rng.range(17, 1100));
  const std::int64_t budget = draw_budget(rng);
  const std::int32_t groups = draw_count(rng, std::max<std::int64_t>(1, budget / std::max(size, 1)));
  const std::size_t nb = size == 1 ? std::max(groups, 0) : positions(groups, size);
  const std::size_t ng = std::max(groups, 0);
  const bool inPlace = rng.chance(0.3);
  const int front = 8 + static_cast<int>(rng.below(4));

  double lambda = rng.chance(0.8) ? draw_finite(rng) : draw_value(rng);
  if (rng.chance(0.5)) lambda = std::fabs(lambda);
  Padded beta(nb, front), weights(ng, front), norms(ng, front), betaNew(nb, front);
  for (std::size_t k = 0; k < nb; ++k) beta.data()[k] = draw_value(rng);
  for (std::size_t k = 0; k < ng; ++k) {
    weights.data()[k] = rng.chance(0.7) ? std::fabs(draw_finite(rng)) : draw_value(rng);
    norms.data()[k] = rng.chance(0.8) ? 0.0 : draw_value(rng);
  }
  if (size == 1) {
    // Coefficients exactly at the threshold or its negative.
    for (std::size_t k = 0; k < ng; ++k)
      if (rng.chance(0.2)) {
        const double t = lambda * weights.data()[k];
        beta.data()[k] = rng.chance(0.5) ? t : -t;
      }
  } else if (size > 1) {
    // Groups whose norm equals their threshold, where one ulp of the weight
    // gets there.
    const double scaled = lambda * std::sqrt(static_cast<double>(size));
    for (std::size_t i = 0; i < ng; ++i) {
      if (!rng.chance(0.2)) continue;
      double acc = norms.data()[i];
      for (std::int64_t j = 0; j < size; ++j) {
        const double b = beta.data()[i + j * groups];
        acc = acc + b * b;
      }
      const double d = std::sqrt(acc);
      double w = d / scaled;
      for (int step = 0; step < 4 && scaled * w != d; ++step)
        w = std::nextafter(w, scaled * w < d ? kInf : -kInf);
      weights.data()[i] = w;
    }
  }

  auto call = [&](const Impl& impl, Padded(&a)[4], double& l) {
    impl.lasso(a[0].data(), &l, a[1].data(), &size, &groups, a[2].data(),
               inPlace ? a[0].data() : a[3].data());
  };
  Padded want[4] = {beta, weights, norms, betaNew};
  double wantLambda = lambda;
  call(kReference, want, wantLambda);
  for (const Impl* lib : libraries()) {
    Padded got[4] = {beta, weights, norms, betaNew};
    double gotLambda = lambda;
    call(*lib, got, gotLambda);
    std::string where;
    if (!same(wantLambda, gotLambda))
      where = "lambda: want " + describe(wantLambda) + ", got " + describe(gotLambda);
    compare(where, inPlace ? "betaNew (= beta)" : "beta", want[0], got[0]);
    compare(where, "weights", want[1], got[1]);
    compare(where, "norms", want[2], got[2]);
    compare(where, "betaNew", want[3], got[3]);
    if (!where.empty())
      return std::string(lib->name) + " lassoC groupSize " + std::to_string(size) + " nGroups " +
             std::to_string(groups) + " lambda " + describe(lambda) + (inPlace ? " betaNew = beta" : "") +
             ": " + where;
  }
  return {};
}

std::string run_seq(Rng& rng) {
  const auto shape = draw_shape(rng);
  const std::int32_t obs = shape.first, cats = shape.second;
  const std::size_t n = positions(obs, cats), ny = std::max(obs, 0);
  const int mode = static_cast<int>(rng.below(3));  // 0 separate, 1 res = num, 2 res = den
  const int front = 8 + static_cast<int>(rng.below(4));
  Padded num(n, front), den(n, front), res(n, front);
  for (std::size_t k = 0; k < n; ++k) {
    num.data()[k] = draw_value(rng);
    den.data()[k] = draw_value(rng);
  }
  std::vector<std::int32_t> y(ny);
  for (std::int32_t& c : y) {
    const std::uint64_t pick = rng.below(20);
    if (pick == 0)
      c = INT32_MIN;
    else if (pick == 1)
      c = INT32_MAX;
    else if (pick == 2)
      c = static_cast<std::int32_t>(rng.next());
    else
      c = static_cast<std::int32_t>(rng.range(-2, std::max(cats, 0) + 1));
  }
  // Data sorted by response: blocks of rows then differ in their highest
  // category, and most columns of a block call for no numerator or for
  // nothing at all.
  if (rng.chance(0.25)) std::sort(y.begin(), y.end());
  auto call = [&](const Impl& impl, Padded(&a)[3]) {
    impl.seq(a[0].data(), a[1].data(), &obs, &cats, y.data(), a[mode].data());
  };
  Padded want[3] = {num, den, res};
  call(kReference, want);
  for (const Impl* lib : libraries()) {
    Padded got[3] = {num, den, res};
    call(*lib, got);
    std::string where;
    compare(where, mode == 1 ? "res (= num)" : "num", want[0], got[0]);
    compare(where, mode == 2 ? "res (= den)" : "den", want[1], got[1]);
    compare(where, "res", want[2], got[2]);
    if (!where.empty())
      return std::string(lib->name) + " yseqlogconstructor nObs " + std::to_string(obs) + " nCat " +
             std::to_string(cats) +
             (mode == 1   ? " res = num"
              : mode == 2 ? " res = den"
                          : "") +
             ": " + where;
  }
  return {};
}

std::string run_rows(Rng& rng) {
  const Row routine = static_cast<Row>(rng.below(3));
  const auto shape = draw_shape(rng);
  const std::int32_t rows = shape.first, cols = shape.second;
  const std::size_t n = positions(rows, cols);
  const std::size_t nOut = routine == Row::kMax ? std::max(rows, 0) : n;
  const bool inPlace = rng.chance(0.3) && nOut <= n;
  const int front = 8 + static_cast<int>(rng.below(4));
  Padded mat(n, front), out(nOut, front);
  const bool finite = rng.chance(0.3);  // long rows of products or sums stay finite more often
  for (std::size_t k = 0; k < n; ++k)
    mat.data()[k] = finite ? 1 + (draw_finite(rng) - std::trunc(draw_finite(rng))) * 0x1p-8 : draw_value(rng);
  auto call = [&](const Impl& impl, Padded(&a)[2]) {
    impl.row(routine)(a[0].data(), &rows, &cols, inPlace ? a[0].data() : a[1].data());
  };
  Padded want[2] = {mat, out};
  call(kReference, want);
  for (const Impl* lib : libraries()) {
    Padded got[2] = {mat, out};
    call(*lib, got);
    std::string where;
    compare(where, inPlace ? "output (= mat)" : "mat", want[0], got[0]);
    compare(where, "output", want[1], got[1]);
    if (!where.empty())
      return std::string(lib->name) + " " + row_name(routine) + " nRow " + std::to_string(rows) + " nCol " +
             std::to_string(cols) + (inPlace ? " output = mat" : "") + ": " + where;
  }
  return {};
}

std::string run_case(std::uint64_t seed) {
  Rng rng(seed * 0x2545f4914f6cdd1du);
  switch (rng.below(3)) {
    case 0:
      return run_lasso(rng);
    case 1:
      return run_seq(rng);
    default:
      return run_rows(rng);
  }
}

// Cases are independent and seeded by their number, so the threads only
// share out the work: the outcome does not depend on how many there are.
TEST(Differential, LibraryMatchesReference) {
  libraries();  // loads the variants before the threads start
  const std::int64_t cases = env_int("NALT_DIFF_CASES", 20000);
  const std::uint64_t seed0 = static_cast<std::uint64_t>(env_int("NALT_DIFF_SEED", 1));
  const unsigned threads =
      static_cast<unsigned>(env_int("NALT_DIFF_THREADS", std::max(1u, std::thread::hardware_concurrency())));
  std::atomic<std::int64_t> next{0}, done{0};
  std::mutex mu;
  std::uint64_t failedSeed = 0;
  std::string failure;
  auto work = [&] {
    for (;;) {
      const std::int64_t k = next.fetch_add(1);
      if (k >= cases) return;
      const std::uint64_t seed = seed0 + static_cast<std::uint64_t>(k);
      std::string diff = run_case(seed);
      if (!diff.empty()) {
        std::lock_guard<std::mutex> lock(mu);
        if (failure.empty() || seed < failedSeed) {
          failedSeed = seed;
          failure = std::move(diff);
        }
        next.store(cases);
        return;
      }
      done.fetch_add(1);
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();
  ASSERT_EQ(failure, "") << "seed " << failedSeed << " (rerun with NALT_DIFF_SEED=" << failedSeed
                         << " NALT_DIFF_CASES=1)";
  std::printf("%lld differential cases, 0 differences\n", static_cast<long long>(done.load()));
}

}  // namespace
}  // namespace nalt_test
