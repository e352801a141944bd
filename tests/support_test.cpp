// The comparator is the judge of every other test, so it is tested first: a
// comparison that always says "equal" would pass everything.
#include "support.h"

#include <gtest/gtest.h>

namespace nalt_test {
namespace {

TEST(Comparator, DistinguishesWhatMatters) {
  struct Case {
    double a, b;
    bool same;
  } cases[] = {
      {1.0, 1.0, true},
      {0.0, -0.0, false},  // the sign of zero counts
      {1.0, std::nextafter(1.0, 2.0), false},
      {kInf, -kInf, false},
      {kInf, kInf, true},
      {kNaN, -kNaN, true},  // a NaN matches any NaN
      {kNaN, from_bits(0x7ff0000000000001), true},
      {kNaN, kInf, false},
      {0.0, kNaN, false},
      {4.9406564584124654e-324, 0.0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same(c.a, c.b), c.same) << describe(c.a) << " vs " << describe(c.b);
    EXPECT_EQ(same(c.b, c.a), c.same) << describe(c.b) << " vs " << describe(c.a);
  }
}

TEST(Comparator, ReportsFirstDifferingPosition) {
  const std::vector<double> want{1.0, 0.0, kNaN, 3.0};
  EXPECT_EQ(first_difference(want, want), "");
  EXPECT_EQ(first_difference(want, {1.0, 0.0, -kNaN, 3.0}), "");
  EXPECT_NE(first_difference(want, {1.0, -0.0, kNaN, 3.0}).find("position 1"), std::string::npos);
  EXPECT_NE(first_difference(want, {1.0, 0.0, kNaN, 4.0}).find("position 3"), std::string::npos);
  EXPECT_NE(first_difference(want, {1.0}), "");
}

}  // namespace
}  // namespace nalt_test
