// Random inputs for the differential tests and the concurrency test: a
// deterministic generator and a mix of values that exercises every IEEE
// corner the routines have rules for.
#ifndef NALT_TESTS_RANDOM_VALUES_H
#define NALT_TESTS_RANDOM_VALUES_H

#include <cstdint>
#include <vector>

#include "support.h"

namespace nalt_test {

// splitmix64: small, fast and the same on every platform.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (s_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n); n >= 1.
  std::uint64_t below(std::uint64_t n) { return next() % n; }
  // Uniform in [lo, hi].
  std::int64_t range(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(hi - lo) + 1));
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
  bool chance(double p) { return unit() < p; }

 private:
  std::uint64_t s_;
};

// One double from the mix: mostly ordinary numbers, with signed zeros,
// infinities, NaNs of both signs and varied payloads (quiet and signalling),
// subnormals, numbers near overflow and small integers (which make ties).
inline double draw_value(Rng& rng) {
  const std::uint64_t sign = rng.next() & 0x8000000000000000u;
  switch (rng.below(20)) {
    case 0:
      return from_bits(sign);  // +-0
    case 1:
      return from_bits(sign | 0x7ff0000000000000u);  // +-Inf
    case 2: {                                        // NaN
      std::uint64_t payload = rng.next() & 0x000fffffffffffffu;
      if (payload == 0) payload = 1;
      return from_bits(sign | 0x7ff0000000000000u | payload);
    }
    case 3: {  // subnormal
      std::uint64_t m = rng.next() & 0x000fffffffffffffu;
      if (m == 0) m = 1;
      return from_bits(sign | m);
    }
    case 4:
      return (sign ? -1e300 : 1e300) * (1 + 9 * rng.unit());  // near overflow
    case 5:
      return from_bits(sign | (rng.next() & 0x001fffffffffffffu));  // near DBL_MIN
    case 6:
    case 7:
      return static_cast<double>(rng.range(-3, 3));
    default: {
      const double scale = from_bits(static_cast<std::uint64_t>(1023 + rng.range(-4, 4)) << 52);
      return (rng.unit() * 8 - 4) * scale;
    }
  }
}

// Mostly finite values, for cases that should reach the ordinary paths.
inline double draw_finite(Rng& rng) {
  for (;;) {
    const double x = draw_value(rng);
    if (x - x == 0) return x;
  }
}

inline std::vector<double> draw_values(Rng& rng, std::size_t n, bool finite = false) {
  std::vector<double> v(n);
  for (double& x : v) x = finite ? draw_finite(rng) : draw_value(rng);
  return v;
}

}  // namespace nalt_test

#endif
