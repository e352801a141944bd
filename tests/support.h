// Helpers shared by the tests: bitwise comparison of doubles and a report of
// the first position where two arrays differ.
#ifndef NALT_TESTS_SUPPORT_H
#define NALT_TESTS_SUPPORT_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace nalt_test {

inline std::uint64_t bits(double x) {
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

inline double from_bits(std::uint64_t u) {
  double x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}

// Same value to the bit; any NaN matches any NaN.  The sign of zero counts.
inline bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || bits(a) == bits(b); }

inline std::string describe(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%a (0x%016llx)", x, static_cast<unsigned long long>(bits(x)));
  return buf;
}

// Empty if got[0, n) matches want[0, n), else the first differing position.
inline std::string first_difference(const double* want, const double* got, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k)
    if (!same(want[k], got[k]))
      return "position " + std::to_string(k) + ": want " + describe(want[k]) + ", got " + describe(got[k]);
  return {};
}

inline std::string first_difference(const std::vector<double>& want, const std::vector<double>& got) {
  if (want.size() != got.size())
    return "size " + std::to_string(got.size()) + ", want " + std::to_string(want.size());
  return first_difference(want.data(), got.data(), want.size());
}

// A finite value no routine produces from the test inputs: a position that
// still holds it was not written.
constexpr double kSentinel = 0x1.23456789abcdep+77;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace nalt_test

#endif
