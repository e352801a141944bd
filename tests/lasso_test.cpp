// lassoC: the worked cases of both modes, the counts that leave nothing to
// do, the handed-back penalty, and betaNew written over beta.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>

#include "impls.h"
#include "random_values.h"
#include "support.h"

namespace nalt_test {
namespace {

struct LassoCase {
  const char* name;
  int32_t groupSize, nGroups;
  double lambda;
  std::vector<double> beta, weights, norms;  // norms: entry values
  double wantLambda;
  std::vector<double> wantNorms, wantBetaNew;  // kSentinel: not written
};

void PrintTo(const LassoCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const LassoCase kLassoCases[] = {
    {"soft shrinks towards zero, ties and the band give +0", 1, 4, 2.0,
     {5.0, -5.0, 3.0, -3.0}, {1.5, 1.5, 1.5, 1.5}, {kNaN, kNaN, kNaN, kNaN},
     2.0, {3.0, 3.0, 3.0, 3.0}, {2.0, -2.0, 0.0, 0.0}},
    {"soft with a NaN coefficient or threshold gives +0", 1, 3, 2.0,
     {kNaN, 1.0, -kNaN}, {1.0, kNaN, -1.0}, {7.0, 7.0, 7.0},
     2.0, {2.0, kNaN, -2.0}, {0.0, 0.0, 0.0}},
    {"soft with a zero threshold copies all but the zeros", 1, 5, 1.0,
     {1.5, -2.0, 0.0, -0.0, -kInf}, {0.0, -0.0, 0.0, 0.0, 0.0}, {0, 0, 0, 0, 0},
     1.0, {0.0, -0.0, 0.0, 0.0, 0.0}, {1.5, -2.0, 0.0, 0.0, -kInf}},
    {"soft: coefficients equal to an infinite threshold give +0, not Inf - Inf", 1, 2, kInf,
     {kInf, -kInf}, {1.0, 1.0}, {0.0, 0.0}, kInf, {kInf, kInf}, {0.0, 0.0}},
    {"soft with a negative threshold moves away from zero", 1, 1, 1.0,
     {0.5}, {-1.0}, {0.0}, 1.0, {-1.0}, {1.5}},
    {"group of four scaled by 0.75", 4, 1, 1.0,
     {4, 4, 4, 4}, {1.0}, {0.0}, 2.0, {8.0}, {3, 3, 3, 3}},
    {"group whose norm equals its threshold becomes +0", 4, 1, 1.0,
     {1, -1, 1, -1}, {1.0}, {0.0}, 2.0, {2.0}, {0, 0, 0, 0}},
    {"groups are the rows of a column-major matrix", 4, 2, 1.0,
     // rows (4, 4, 4, 4) and (1, 1, 1, 1)
     {4, 1, 4, 1, 4, 1, 4, 1}, {1.0, 1.0}, {0.0, 0.0}, 2.0, {8.0, 2.0},
     {3, 0, 3, 0, 3, 0, 3, 0}},
    {"a NaN coefficient gives a NaN norm and a zero group", 2, 1, 1.0,
     {kNaN, 1.0}, {1.0}, {0.0}, std::sqrt(2.0), {kNaN}, {0.0, 0.0}},
    {"an infinite coefficient is copied with factor 1", 2, 1, 1.0,
     {-kInf, 1.0}, {1.0}, {0.0}, std::sqrt(2.0), {kInf}, {-kInf, 1.0}},
    {"a kept group can have a NaN factor: infinite norm over an infinite negative threshold", 2, 1, 1.0,
     {kInf, 1.0}, {-kInf}, {0.0}, std::sqrt(2.0), {kInf}, {kNaN, kNaN}},
    {"the entry value of norms starts the sum of squares", 2, 1, 1.0,
     {3.0, 4.0}, {0.0}, {11.0}, std::sqrt(2.0), {6.0}, {3.0, 4.0}},
    {"group mode with no groups still scales lambda", 4, 0, 3.0,
     {kSentinel}, {kSentinel}, {kSentinel}, 6.0, {kSentinel}, {kSentinel}},
    {"group mode with negative nGroups still scales lambda", 9, -1, 3.0,
     {kSentinel}, {kSentinel}, {kSentinel}, 9.0, {kSentinel}, {kSentinel}},
    {"groupSize 0 takes square roots of norms only", 0, 2, 5.0,
     {kSentinel, kSentinel}, {1.0, 1.0}, {4.0, 9.0}, 0.0, {2.0, 3.0},
     {kSentinel, kSentinel}},
    {"negative groupSize gives a NaN lambda", -2, 2, 5.0,
     {kSentinel, kSentinel}, {1.0, 1.0}, {4.0, 0.0}, kNaN, {2.0, 0.0},
     {kSentinel, kSentinel}},
    {"a negative sum of squares gives a NaN norm and a zero group", 2, 1, 1.0,
     {1.0, 1.0}, {0.0}, {-100.0}, std::sqrt(2.0), {kNaN}, {0.0, 0.0}},
    {"soft mode with no coefficients leaves everything", 1, 0, 2.0,
     {kSentinel}, {kSentinel}, {kSentinel}, 2.0, {kSentinel}, {kSentinel}},
    {"soft mode with negative nGroups leaves everything", 1, INT32_MIN, 2.0,
     {kSentinel}, {kSentinel}, {kSentinel}, 2.0, {kSentinel}, {kSentinel}},
};
// clang-format on

class LassoCases : public ::testing::TestWithParam<LassoCase> {};

TEST_P(LassoCases, SeparateAndInPlace) {
  const LassoCase& c = GetParam();
  for (const Impl* impl : implementations())
    for (bool inPlace : {false, true}) {
      SCOPED_TRACE(std::string(impl->name) + (inPlace ? ", betaNew = beta" : ", separate betaNew"));
      std::vector<double> beta = c.beta, norms = c.norms;
      std::vector<double> betaNew(c.wantBetaNew.size(), kSentinel);
      double* out = betaNew.data();
      if (inPlace) {
        out = beta.data();
        // Positions that must not be written keep their entry value.
        for (std::size_t k = 0; k < betaNew.size(); ++k)
          if (c.wantBetaNew[k] == kSentinel) beta[k] = kSentinel;
      }
      double lambda = c.lambda;
      impl->lasso(beta.data(), &lambda, c.weights.data(), &c.groupSize, &c.nGroups, norms.data(), out);
      EXPECT_TRUE(same(lambda, c.wantLambda)) << describe(lambda);
      EXPECT_EQ(first_difference(c.wantNorms, norms), "") << "norms";
      EXPECT_EQ(first_difference(c.wantBetaNew.data(), out, betaNew.size()), "") << "betaNew";
    }
}

INSTANTIATE_TEST_SUITE_P(Worked, LassoCases, ::testing::ValuesIn(kLassoCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Lasso, GroupModeScalesLambdaOnEveryCall) {
  const int32_t size = 4, groups = 1;
  double beta[4] = {4, 4, 4, 4}, weights[1] = {1}, norms[1], out[4];
  double lambda = 1.0;
  for (double want : {2.0, 4.0, 8.0}) {
    norms[0] = 0.0;
    lassoC(beta, &lambda, weights, &size, &groups, norms, out);
    EXPECT_EQ(lambda, want);
  }
}

// The square root is the math library's: a negative argument reports EDOM,
// wherever it falls among the groups (the vector paths included).
TEST(Lasso, SquareRootOfNegativeReportsDomainError) {
  struct Case {
    int32_t size, groups, negativeAt;  // negativeAt < 0: all entries 0
  } cases[] = {{-3, 1, -1}, {2, 1, 0}, {2, 64, 37}, {3, 64, 62}, {0, 300, 257}, {12, 3, 2}};
  for (const Impl* impl : libraries())
    for (const Case& c : cases) {
      std::vector<double> beta(std::max(c.size, 1) * c.groups, 1.0), weights(c.groups, 1.0),
          norms(c.groups, 0.0), out(beta.size());
      if (c.negativeAt >= 0) norms[c.negativeAt] = -100.0;
      double lambda = 1.0;
      errno = 0;
      impl->lasso(beta.data(), &lambda, weights.data(), &c.size, &c.groups, norms.data(), out.data());
      EXPECT_EQ(errno, EDOM) << impl->name << ": groupSize " << c.size << ", nGroups " << c.groups;
      if (c.negativeAt >= 0) {
        EXPECT_TRUE(std::isnan(norms[c.negativeAt])) << impl->name;
      }
    }
}

// Where betaNew lies, modulo 4 KiB, a little above beta, a little below or
// at the same place, in matrices whose columns lie (nearly) a multiple of
// 2 KiB apart: the group sweeps then go down their runs or up, and groups
// of 8 whose columns and outputs share a set of the L1 cache go in two
// passes (2047 groups: two blocks, the second ending in single groups),
// which mark the groups set to zero apart from the NaN factors of kept
// ones.  Each result is the reference's, and nothing around betaNew is
// written.
TEST(Lasso, GroupsWhereverBetaNewLies) {
  Rng rng(20261222);
  for (const int32_t size : {3, 4, 5, 8, 12, 16})
    for (const int32_t groups : {256, 512, 515, 1024, 2047})
      for (const std::uintptr_t gap : {0, 8, 64, 200, 248, 256, 512, 4096 - 64}) {
        const std::size_t n = static_cast<std::size_t>(size) * groups;
        std::vector<double> beta = draw_values(rng, n), weights = draw_values(rng, groups, true);
        // The first and the last group kept with a NaN factor: an infinite
        // norm over an infinite negative threshold.
        beta.front() = beta.back() = kInf;
        weights.front() = weights.back() = -kInf;
        std::vector<double> wantNorms(groups, 0.0), want(n);
        const double lambda = 0.5;
        double wantLambda = lambda;
        kReference.lasso(beta.data(), &wantLambda, weights.data(), &size, &groups, wantNorms.data(),
                         want.data());
        // betaNew at `gap` bytes above beta modulo 4 KiB, inside a larger
        // array that must stay as it was around it.
        std::vector<double> area(n + 1024, kSentinel);
        const auto from = reinterpret_cast<std::uintptr_t>(area.data()) + 64 * sizeof(double);
        const std::size_t at =
            64 + ((reinterpret_cast<std::uintptr_t>(beta.data()) + gap - from) & 4095) / sizeof(double);
        for (const Impl* lib : libraries()) {
          SCOPED_TRACE(std::string(lib->name) + ": groupSize " + std::to_string(size) + ", nGroups " +
                       std::to_string(groups) + ", betaNew " + std::to_string(gap) +
                       " bytes above beta modulo 4 KiB");
          std::fill(area.begin(), area.end(), kSentinel);
          std::vector<double> norms(groups, 0.0);
          double gotLambda = lambda;
          lib->lasso(beta.data(), &gotLambda, weights.data(), &size, &groups, norms.data(), area.data() + at);
          EXPECT_TRUE(same(gotLambda, wantLambda));
          EXPECT_EQ(first_difference(wantNorms, norms), "") << "norms";
          EXPECT_EQ(first_difference(want.data(), area.data() + at, n), "") << "betaNew";
          const std::vector<double> before(at, kSentinel), after(area.size() - at - n, kSentinel);
          EXPECT_EQ(first_difference(before.data(), area.data(), at), "") << "before betaNew";
          EXPECT_EQ(first_difference(after.data(), area.data() + at + n, after.size()), "")
              << "after betaNew";
        }
      }
}

// Scalar mode on 1 to 40 coefficients, one at a time, in vectors and in
// the vector that ends a sweep: each coefficient equal to its threshold,
// +Inf or -Inf against an infinite one, or finite against a finite one,
// gives +0 (strict comparisons: b - t would be NaN or +0).
TEST(Lasso, SoftTiesGiveZeroAtEveryLength) {
  for (int32_t n = 1; n <= 40; ++n) {
    std::vector<double> beta(n), weights(n);
    for (int32_t k = 0; k < n; ++k) {
      weights[k] = k % 3 == 2 ? 0.75 : 1.0;
      beta[k] = k % 3 == 0 ? kInf : k % 3 == 1 ? -kInf : (k % 2 == 0 ? 1.5 : -1.5);
    }
    for (const Impl* impl : implementations()) {
      SCOPED_TRACE(std::string(impl->name) + ", " + std::to_string(n) + " coefficients");
      // lambda Inf gives thresholds Inf; lambda 2 gives 2 and 1.5.
      for (double lambda : {kInf, 2.0}) {
        std::vector<double> norms(n), out(n, kSentinel), want(n, 0.0), in = beta;
        const int32_t one = 1;
        double l = lambda;
        impl->lasso(in.data(), &l, weights.data(), &one, &n, norms.data(), out.data());
        if (lambda == 2.0)
          for (int32_t k = 0; k < n; ++k)
            if (k % 3 != 2) want[k] = beta[k] > 0 ? kInf : -kInf;
        EXPECT_EQ(first_difference(want, out), "") << "lambda " << lambda;
      }
    }
  }
}

// Fewer groups than a vector (1 to 7) of more coefficients than one sweep
// takes (9 and 40) go a coefficient at a time, the groups side by side.
// Each result is the reference's, NaNs, infinities and negative entry
// norms included, into a separate betaNew and over beta.
TEST(Lasso, FewerGroupsThanAVector) {
  Rng rng(20261225);
  for (const int32_t size : {9, 40})
    for (int32_t groups = 1; groups <= 7; ++groups) {
      const std::size_t n = static_cast<std::size_t>(size) * groups;
      const std::vector<double> beta = draw_values(rng, n), weights = draw_values(rng, groups, true),
                                entry = draw_values(rng, groups, true);
      std::vector<double> wantNorms = entry, want(n);
      const double lambda = 0.5;
      double wantLambda = lambda;
      kReference.lasso(beta.data(), &wantLambda, weights.data(), &size, &groups, wantNorms.data(),
                       want.data());
      for (const Impl* lib : libraries())
        for (bool inPlace : {false, true}) {
          SCOPED_TRACE(std::string(lib->name) + ": groupSize " + std::to_string(size) + ", nGroups " +
                       std::to_string(groups) + (inPlace ? ", betaNew = beta" : ", separate betaNew"));
          std::vector<double> in = beta, out(inPlace ? 0 : n, kSentinel), norms = entry;
          double* dst = inPlace ? in.data() : out.data();
          double gotLambda = lambda;
          lib->lasso(in.data(), &gotLambda, weights.data(), &size, &groups, norms.data(), dst);
          EXPECT_TRUE(same(gotLambda, wantLambda));
          EXPECT_EQ(first_difference(wantNorms, norms), "") << "norms";
          EXPECT_EQ(first_difference(want.data(), dst, n), "") << "betaNew";
        }
    }
}

}  // namespace
}  // namespace nalt_test
