// The reader's number parser: a field in decimal or scientific notation,
// [+-] digits [. digits] [e [+-] digits] with at least one digit before
// the exponent, as the double that strtod gives in the C locale (correctly
// rounded), finite.  No hex, no "inf" or "nan", no spaces.
//
// Most fields take the exact fast path (Clinger's): at most 19 digits
// (eight read at a time) whose integer fits in 2^53 and a power of ten of at most 22 are
// one correctly rounded multiplication or division of two exact doubles.
// Every other field goes to strtod_l in the C locale, the decimal mark
// copied as a '.' into a buffer.
#ifndef NALT_EXAMPLES_FIT_NUMBER_H
#define NALT_EXAMPLES_FIT_NUMBER_H

#include <locale.h>

#include <cfloat>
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

namespace detail {

// The eight bytes at p as one little-endian word.
inline std::uint64_t word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// A word of eight ASCII digits as their value.
inline std::uint64_t eight_digits(std::uint64_t w) {
  w -= 0x3030303030303030u;
  w = w * 10 + (w >> 8);
  return ((w & 0x000000FF000000FFu) * (100 + (std::uint64_t{1000000} << 32)) +
          ((w >> 16) & 0x000000FF000000FFu) * (1 + (std::uint64_t{10000} << 32))) >>
         32;
}

// The digits from p on, into mantissa (modulo 2^64); returns their end.
// Eight bytes at a time where eight remain: the run of digits that starts
// the word is found from its bytes' digit test, and read as one word
// padded with leading zeros.
inline const char* digits(const char* p, const char* end, std::uint64_t& mantissa) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  static const std::uint64_t power[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  while (end - p >= 8) {
    const std::uint64_t w = word(p);
    // Each byte 0x33 where it is a digit (a carry past a byte above 0xF9
    // reaches only bytes after a non-digit).
    const std::uint64_t test =
        ((w & 0xF0F0F0F0F0F0F0F0u) | (((w + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) >> 4)) ^ 0x3333333333333333u;
    if (test == 0) {
      mantissa = mantissa * 100000000 + eight_digits(w);
      p += 8;
      continue;
    }
    const int k = __builtin_ctzll(test) / 8;  // digits before the first other byte
    if (k > 0) {
      const std::uint64_t padded = (w << (64 - 8 * k)) | (0x3030303030303030u >> (8 * k));
      mantissa = mantissa * power[k] + eight_digits(padded);
    }
    return p + k;
  }
#endif
  for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
  return p;
}

}  // namespace detail

// The longest start of s[0 .. len) that the notation allows, as a number
// in v: its length, or 0 where no start is one (or the number is not
// finite).  decimal: '.' or ','.
inline std::size_t number_prefix(const char* s, std::size_t len, char decimal, double& v) {
  const char* p = s;
  const char* const end = s + len;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  // Every digit into the mantissa: leading zeros add nothing, and with at
  // most 19 digits it is exact.
  std::uint64_t mantissa = 0;
  const char* q = detail::digits(p, end, mantissa);
  std::size_t count = static_cast<std::size_t>(q - p);
  long exponent = 0;  // of the mantissa's last digit
  p = q;
  if (p < end && *p == decimal) {
    ++p;
    q = detail::digits(p, end, mantissa);
    count += static_cast<std::size_t>(q - p);
    exponent = -static_cast<long>(q - p);
    p = q;
  }
  if (count == 0) return 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* mark = p++;
    bool minus = false;
    if (p < end && (*p == '+' || *p == '-')) minus = *p++ == '-';
    const char* first = p;
    long e = 0;
    for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p)
      if (e < 100000) e = e * 10 + (*p - '0');
    if (p == first) {
      p = mark;  // "2e": the number ends before the 'e'
    } else {
      exponent += minus ? -e : e;
    }
  }
  const std::size_t n = static_cast<std::size_t>(p - s);
  // Exact by construction only where doubles are computed as doubles
  // (not in x87's wider registers, whose second rounding can miss).
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
  static const double power[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (count <= 19) {
    if (mantissa == 0) {
      v = negative ? -0.0 : 0.0;
      return n;
    }
    if (mantissa <= (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
      const double m = static_cast<double>(mantissa);
      v = exponent < 0 ? m / power[-exponent] : m * power[exponent];
      if (negative) v = -v;
      return n;
    }
  }
#else
  (void)negative;
#endif
  v = detail::strtod_c(s, n, decimal);
  return std::isfinite(v) ? n : 0;
}

// The field s[0 .. len) as a number in v; false, v unspecified, where it is
// not one (or not finite).  decimal: '.' or ','.
inline bool parse_number(const char* s, std::size_t len, char decimal, double& v) {
  return len > 0 && number_prefix(s, len, decimal, v) == len;
}

}  // namespace fit

#endif
