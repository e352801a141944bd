// The reader's number parser: a field in decimal or scientific notation,
// [+-] digits [. digits] [e [+-] digits] with at least one digit before
// the exponent, as the double that strtod gives in the C locale (correctly
// rounded), finite.  No hex, no "inf" or "nan", no spaces.
//
// Most fields take the exact fast path (Clinger's): at most 19 significant
// digits whose integer fits in 2^53 and a power of ten of at most 22 are
// one correctly rounded multiplication or division of two exact doubles.
// Every other field goes to strtod_l in the C locale, the decimal mark
// copied as a '.' into a buffer.
#ifndef NALT_EXAMPLES_FIT_NUMBER_H
#define NALT_EXAMPLES_FIT_NUMBER_H

#include <locale.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fit {

namespace detail {

inline double strtod_c(const char* s, std::size_t len, char decimal) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  char small[128];
  std::string large;
  char* buf = small;
  if (len >= sizeof small) {
    large.resize(len + 1);
    buf = &large[0];
  }
  std::memcpy(buf, s, len);
  buf[len] = '\0';
  if (decimal != '.')
    for (std::size_t i = 0; i < len; ++i)
      if (buf[i] == decimal) buf[i] = '.';
  return strtod_l(buf, nullptr, c);
}

}  // namespace detail

// The field s[0 .. len) as a number in v; false, v unspecified, where it is
// not one (or not finite).  decimal: '.' or ','.
inline bool parse_number(const char* s, std::size_t len, char decimal, double& v) {
  static const double power[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* p = s;
  const char* const end = s + len;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  std::uint64_t mantissa = 0;
  int significant = 0;     // digits in mantissa, leading zeros not counted
  long exponent = 0;       // of the mantissa's last digit
  bool slow = false;       // too many digits for the fast path
  std::size_t digits = 0;  // before the exponent
  for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p, ++digits) {
    const unsigned d = static_cast<unsigned>(*p - '0');
    if (significant == 19) {
      slow = true;
    } else if (mantissa || d) {
      mantissa = mantissa * 10 + d;
      ++significant;
    }
  }
  if (p < end && *p == decimal) {
    for (++p; p < end && static_cast<unsigned>(*p - '0') < 10; ++p, ++digits) {
      const unsigned d = static_cast<unsigned>(*p - '0');
      if (significant == 19) {
        slow = true;
      } else {
        if (mantissa || d) {
          mantissa = mantissa * 10 + d;
          ++significant;
        }
        --exponent;
      }
    }
  }
  if (digits == 0) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool minus = false;
    if (p < end && (*p == '+' || *p == '-')) minus = *p++ == '-';
    const char* first = p;
    long e = 0;
    for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p)
      if (e < 100000) e = e * 10 + (*p - '0');
    if (p == first) return false;
    exponent += minus ? -e : e;
  }
  if (p != end) return false;
  if (!slow) {
    if (mantissa == 0) {
      v = negative ? -0.0 : 0.0;
      return true;
    }
    if (mantissa <= (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
      const double m = static_cast<double>(mantissa);
      v = exponent < 0 ? m / power[-exponent] : m * power[exponent];
      if (negative) v = -v;
      return true;
    }
  }
  v = detail::strtod_c(s, len, decimal);
  return std::isfinite(v);
}

}  // namespace fit

#endif
