// Calls the library the way the host does: load NALT.so by path at run
// time, resolve the five routines by name and call through the pointers.
#include <gtest/gtest.h>

#include <memory>

#include "nalt.h"
#include "platform.h"
#include "support.h"

namespace nalt_test {
namespace {

class Host : public ::testing::Test {
 protected:
  // Each test loads the library afresh. A failed assertion here keeps the test body from running,
  // so the tests may use library_ without checking it.
  void SetUp() override {
    library_ = std::make_unique<Library>(NALT_LIBRARY_PATH);
    ASSERT_TRUE(*library_) << library_->error();
  }
  // Closing is checked as well. Pointers obtained from resolve() must not be called after this.
  void TearDown() override { EXPECT_TRUE(library_->close()); }
  // A missing symbol is recorded as a failure but still returned as null, so the caller has to
  // check before calling through it.
  template <class Fn>
  Fn* resolve(const char* name) {
    void* p = library_->symbol(name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<Fn*>(p);
  }
  std::unique_ptr<Library> library_;
};

TEST_F(Host, ResolvesAndCallsAllFive) {
  // decltype only takes the function's type from the header; the address comes from the loaded
  // library.
  auto* lasso = resolve<decltype(lassoC)>("lassoC");
  auto* seq = resolve<decltype(yseqlogconstructor)>("yseqlogconstructor");
  auto* rmax = resolve<decltype(maxRow)>("maxRow");
  auto* rsum = resolve<decltype(rowCumsum)>("rowCumsum");
  auto* rprod = resolve<decltype(rowCumprod)>("rowCumprod");
  ASSERT_TRUE(lasso && seq && rmax && rsum && rprod);

  {
    // Lambda becomes 1 * sqrt(4) = 2 and the group's norm is sqrt(4 * 16) = 8, so each coefficient
    // shrinks by the factor 1 - 2/8, from 4 to 3.
    const int32_t size = 4, groups = 1;
    double beta[4] = {4, 4, 4, 4}, lambda = 1, weights[1] = {1}, norms[1] = {0}, out[4];
    lasso(beta, &lambda, weights, &size, &groups, norms, out);
    EXPECT_EQ(lambda, 2.0);
    EXPECT_EQ(norms[0], 8.0);
    EXPECT_EQ(first_difference({3, 3, 3, 3}, {out[0], out[1], out[2], out[3]}), "");
  }
  {
    // Matrices are stored by column. Row 0 has category 1 and gives 1/2, 1/4, 0; row 1 has
    // category 0 and gives 1/4, 0, 0.
    const int32_t obs = 2, cats = 3, y[2] = {1, 0};
    const double num[6] = {1, 2, 3, 4, 5, 6}, den[6] = {2, 4, 4, 8, 10, 12};
    std::vector<double> res(6, kSentinel);
    seq(num, den, &obs, &cats, y, res.data());
    EXPECT_EQ(first_difference({0.5, 0.25, 0.25, 0, 0, 0}, res), "");
  }
  {
    const int32_t rows = 2, cols = 3;
    // Row 0 is 1, 3, -4 and row 1 is -2, 5, 0.5. Row 0 thus has maximum 3, sums 1, 4, 0 and
    // products 1, 3, -12.
    const double mat[6] = {1, -2, 3, 5, -4, 0.5};
    std::vector<double> m(2), s(6), p(6);
    rmax(mat, &rows, &cols, m.data());
    rsum(mat, &rows, &cols, s.data());
    rprod(mat, &rows, &cols, p.data());
    EXPECT_EQ(first_difference({3, 5}, m), "");
    EXPECT_EQ(first_difference({1, -2, 4, 3, 0, 3.5}, s), "");
    EXPECT_EQ(first_difference({1, -2, 3, -10, -12, -5}, p), "");
  }
}

TEST_F(Host, ExportsNothingElse) {
  // A function with C++ linkage would be found only under its mangled name, so those spellings are
  // looked up beside the plain ones.
  for (const char* name :
       {"lasso_soft", "_ZN4nalt10lasso_softEPKddS1_lPdS2_", "_ZN4nalt7row_maxEPKdllPd", "row_max"})
    EXPECT_EQ(library_->symbol(name), nullptr) << name;
}

}  // namespace
}  // namespace nalt_test
