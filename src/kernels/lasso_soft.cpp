#include "nalt_kernels.h"

namespace nalt {

void lasso_soft(const double* beta, double lambda, const double* weights,
                index_t n, double* norms, double* betaNew) {
  for (index_t i = 0; i < n; ++i) {
    const double t = lambda * weights[i];
    norms[i] = t;
    const double b = beta[i];
    // Both tests are strict, so |b| == t and any NaN give +0.
    double r = 0.0;
    if (b > t)
      r = b - t;
    else if (-t > b)
      r = b + t;
    betaNew[i] = r;
  }
}

}  // namespace nalt
