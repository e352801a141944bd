#include "sweep.h"

namespace nalt {
namespace NALT_TARGET {
NALT_TARGET_BEGIN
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

// One at a time, the same choice computes only the difference it keeps.
NALT_INLINE double soft_value(One, double b, double t) { return b > t ? b - t : -t > b ? b + t : 0.0; }

// One contiguous sweep.  Into a separate betaNew with ordinary stores, the
// last few positions go in one vector over positions already done, which
// computes them again from the same inputs.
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
      NALT_TOOK("within", "last positions in an overlapping vector"),
          soft<true, Store>(beta, lambda, weights, n, norms, betaNew);
    else
      soft<false, Store>(beta, lambda, weights, n, norms, betaNew);
  });
}

}  // namespace

// Fewer coefficients than a vector go one at a time, the sweep out of
// line, where its set-up costs a short call no more than its work.
void lasso_soft(const double* beta, double lambda, const double* weights, index_t n, double* norms,
                double* betaNew) {
  if (n >= kLanes) return NALT_TOOK("traversal", "soft"), soft_swept(beta, lambda, weights, n, norms, betaNew);
  NALT_TOOK("traversal", "one at a time in the entry");
  for (index_t k = 0; k < n; ++k) {
    const double t = lambda * weights[k];
    norms[k] = t;
    betaNew[k] = soft_value(One{}, beta[k], t);
  }
}

NALT_TARGET_END
}  // namespace NALT_TARGET
}  // namespace nalt
