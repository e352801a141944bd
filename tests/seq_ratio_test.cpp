// yseqlogconstructor: the worked matrices, categories out of range, counts
// that leave nothing to do, and res written over num or den.
#include <gtest/gtest.h>

#include "impls.h"
#include "random_values.h"
#include "support.h"

namespace nalt_test {
namespace {

struct SeqCase {
  const char* name;
  int32_t nObs, nCat;
  std::vector<int32_t> y;
  std::vector<double> num, den, want;  // want: kSentinel where not written
};

void PrintTo(const SeqCase& c, std::ostream* os) { *os << c.name; }

const std::vector<double> kNum{1, 2, 3, 4, 5, 6}, kDen{2, 4, 4, 8, 10, 12};

// clang-format off
const SeqCase kSeqCases[] = {
    {"ratios, reciprocal, zeros", 2, 3, {1, 0}, kNum, kDen,
     {0.5, 0.25, 0.25, 0, 0, 0}},
    {"category past the end or negative", 2, 3, {5, -1}, kNum, kDen,
     {0.5, 0, 0.75, 0, 0.5, 0}},
    {"extreme categories", 2, 3, {INT32_MAX, INT32_MIN}, kNum, kDen,
     {0.5, 0, 0.75, 0, 0.5, 0}},
    {"last category and exactly nCat", 2, 3, {2, 3}, kNum, kDen,
     {0.5, 0.5, 0.75, 0.5, 0.1, 0.5}},
    {"zero denominators give IEEE quotients", 1, 4, {3},
     {1, -1, 0, 7}, {0, 0, 0, -0.0}, {kInf, -kInf, kNaN, -kInf}},
    {"negative zeros in the quotients keep their sign", 1, 3, {1},
     {-0.0, 5, 5}, {3, -kInf, 1}, {-0.0, -0.0, 0.0}},
    {"no observations", 0, 3, {}, {kSentinel}, {kSentinel}, {kSentinel}},
    {"negative observations", -4, 3, {}, {kSentinel}, {kSentinel}, {kSentinel}},
    {"no categories", 2, 0, {}, {kSentinel}, {kSentinel}, {kSentinel}},
    {"negative categories", 2, INT32_MIN, {}, {kSentinel}, {kSentinel}, {kSentinel}},
};
// clang-format on

class SeqCases : public ::testing::TestWithParam<SeqCase> {};

// y is empty where it must not be read: its data pointer is then null, and
// a read would fault.
TEST_P(SeqCases, SeparateAndInPlace) {
  const SeqCase& c = GetParam();
  enum { kSeparate, kOverNum, kOverDen };
  for (const Impl* impl : implementations())
    for (int mode : {kSeparate, kOverNum, kOverDen}) {
      SCOPED_TRACE(std::string(impl->name) + (mode == kSeparate  ? ", separate res"
                                              : mode == kOverNum ? ", res = num"
                                                                 : ", res = den"));
      std::vector<double> num = c.num, den = c.den, res(c.want.size(), kSentinel);
      double* out = mode == kSeparate ? res.data() : mode == kOverNum ? num.data() : den.data();
      const bool untouched = c.want[0] == kSentinel;
      if (untouched) out[0] = kSentinel;
      impl->seq(num.data(), den.data(), &c.nObs, &c.nCat, c.y.empty() ? nullptr : c.y.data(), out);
      EXPECT_EQ(first_difference(c.want.data(), out, c.want.size()), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Worked, SeqCases, ::testing::ValuesIn(kSeqCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Categories sorted over three blocks of 16384 rows, from -1 up to nCat:
// each block has a different highest category, so a kernel that skips the
// columns a block does not call for must find that category block by block.
TEST(SeqBlocks, SortedCategories) {
  const int32_t nObs = 2 * 16384 + 1000, nCat = 4;
  const std::size_t n = std::size_t(nObs) * nCat;
  Rng rng(11);
  const std::vector<double> num0 = draw_values(rng, n), den0 = draw_values(rng, n);
  std::vector<int32_t> y(nObs);
  for (int32_t i = 0; i < nObs; ++i) y[i] = static_cast<int32_t>(std::int64_t{i} * (nCat + 2) / nObs) - 1;
  std::vector<double> want(n);
  kReference.seq(num0.data(), den0.data(), &nObs, &nCat, y.data(), want.data());
  for (const Impl* impl : libraries())
    for (int mode = 0; mode < 3; ++mode) {
      SCOPED_TRACE(std::string(impl->name) + (mode == 0   ? ", separate res"
                                              : mode == 1 ? ", res = num"
                                                          : ", res = den"));
      std::vector<double> num = num0, den = den0, res(n);
      double* out = mode == 0 ? res.data() : mode == 1 ? num.data() : den.data();
      impl->seq(num.data(), den.data(), &nObs, &nCat, y.data(), out);
      EXPECT_EQ(first_difference(want.data(), out, n), "");
    }
}

}  // namespace
}  // namespace nalt_test
