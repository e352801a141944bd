#include "sweep.h"

namespace nalt {
namespace NALT_TARGET {
namespace {

using namespace simd;

// One contiguous sweep.  Both tests are strict, so a coefficient equal to
// t or -t, or any NaN, gives +0; the differences are computed for every
// position and the tests only choose among them.  Into a separate betaNew
// with ordinary stores, the last few positions go in one vector over
// positions already done, which computes them again from the same inputs.
// (Measured on Zen 5, 28 and 44 coefficients: one at a time, 0.6 and 0.8
// of the speed of the loop, which takes four in a half-width vector.)
template <bool Repeat, class Store>
void soft(const double* beta, double lambda, const double* weights, index_t n, double* norms,
          double* betaNew) {
  with_puts<Store>(address_bits(norms, betaNew), [&](auto put) {
    using Put = decltype(put);
    sweep<Store, false, Repeat>(n, [&](auto lanes, index_t k) {
      const auto t = mul(splat(lanes, lambda), load(lanes, weights + k));
      const auto b = load(lanes, beta + k);
      Put::put(norms + k, t);
      const auto low = select(gt(neg(t), b), add(b, t), splat(lanes, 0.0));
      Put::put(betaNew + k, select(gt(b, t), sub(b, t), low));
    });
  });
}

}  // namespace

void lasso_soft(const double* beta, double lambda, const double* weights, index_t n, double* norms,
                double* betaNew) {
  with_stores(2 * n * index_t{sizeof(double)}, 2 * n * index_t{sizeof(double)}, false, [&](auto store) {
    using Store = decltype(store);
    if (!Store::kStreams && betaNew != beta)
      soft<true, Store>(beta, lambda, weights, n, norms, betaNew);
    else
      soft<false, Store>(beta, lambda, weights, n, norms, betaNew);
  });
}

}  // namespace NALT_TARGET
}  // namespace nalt
