#include "sweep.h"

namespace nalt {
namespace NALT_TARGET {
namespace {

using namespace simd;

// b moved towards zero by t, or +0.  Both tests are strict, so a
// coefficient equal to t or -t, or any NaN, gives +0; both differences are
// computed and the tests only choose between them.
template <class Lanes, class V>
NALT_INLINE V soft_value(Lanes lanes, V b, V t) {
  const auto low = select(gt(neg(t), b), add(b, t), splat(lanes, 0.0));
  return select(gt(b, t), sub(b, t), low);
}

// One contiguous sweep.  Into a separate betaNew with ordinary stores, the
// last few positions go in one vector over positions already done, which
// computes them again from the same inputs.  (Measured on Zen 5, 28 and 44
// coefficients: one at a time, 0.6 and 0.8 of the speed of the loop, which
// takes four in a half-width vector.)
template <bool Repeat, class Store>
void soft(const double* beta, double lambda, const double* weights, index_t n, double* norms,
          double* betaNew) {
  with_puts<Store>(address_bits(norms, betaNew), [&](auto put) {
    using Put = decltype(put);
    sweep<Store, false, Repeat>(n, [&](auto lanes, index_t k) {
      const auto t = mul(splat(lanes, lambda), load(lanes, weights + k));
      Put::put(norms + k, t);
      Put::put(betaNew + k, soft_value(lanes, load(lanes, beta + k), t));
    });
  });
}

// A vector's worth or more, out of line: the store policy and the sweep's
// set-up cost a short call more than its coefficients.
__attribute__((noinline)) void soft_swept(const double* beta, double lambda, const double* weights, index_t n,
                                          double* norms, double* betaNew) {
  with_stores(2 * n * index_t{sizeof(double)}, 2 * n * index_t{sizeof(double)}, false, [&](auto store) {
    using Store = decltype(store);
    if (!Store::kStreams && betaNew != beta)
      soft<true, Store>(beta, lambda, weights, n, norms, betaNew);
    else
      soft<false, Store>(beta, lambda, weights, n, norms, betaNew);
  });
}

}  // namespace

// Fewer coefficients than a vector go in one vector of their lanes, the
// others +0.  (Measured on Zen 5 against the loop built as a shared
// library, 1 to 7 coefficients: 3.5 to 5.1 ns a call against its 6.0 to
// 12.9, where one at a time took 6.4 to 18; under AVX2, 1 to 3: 3.4 ns
// against 4.3 to 5.8.)
void lasso_soft(const double* beta, double lambda, const double* weights, index_t n, double* norms,
                double* betaNew) {
  if (n >= kLanes) return soft_swept(beta, lambda, weights, n, norms, betaNew);
  const vd t = mul(splat(Vec{}, lambda), load_first(n, weights));
  store_first(n, norms, t);
  store_first(n, betaNew, soft_value(Vec{}, load_first(n, beta), t));
}

}  // namespace NALT_TARGET
}  // namespace nalt
