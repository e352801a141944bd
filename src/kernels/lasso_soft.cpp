#include "sweep.h"

namespace nalt {
namespace NALT_TARGET {
namespace {

using namespace simd;

// One contiguous sweep.  Both tests are strict, so a coefficient equal to
// t or -t, or any NaN, gives +0; the differences are computed for every
// position and the tests only choose among them.
template <class Store>
void soft(const double* beta, double lambda, const double* weights, index_t n, double* norms,
          double* betaNew) {
  with_puts<Store>(address_bits(norms, betaNew), [&](auto put) {
    using Put = decltype(put);
    sweep<Store>(n, [&](auto lanes, index_t k) {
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
  with_stores(2 * n * index_t{sizeof(double)}, 2 * n * index_t{sizeof(double)}, false,
              [&](auto store) { soft<decltype(store)>(beta, lambda, weights, n, norms, betaNew); });
}

}  // namespace NALT_TARGET
}  // namespace nalt
