#include <math.h>

#include "nalt_kernels.h"

namespace nalt {

void lasso_group(const double* beta, double lambda, const double* weights,
                 index_t groupSize, index_t nGroups, double* norms,
                 double* betaNew) {
  for (index_t i = 0; i < nGroups; ++i) {
    double acc = norms[i];
    for (index_t j = 0; j < groupSize; ++j) {
      const double b = beta[i + j * nGroups];
      acc = acc + b * b;
    }
    const double d = sqrt(acc);
    norms[i] = d;
    const double e = lambda * weights[i];
    if (d > e) {
      const double f = 1.0 - e / d;
      for (index_t j = 0; j < groupSize; ++j)
        betaNew[i + j * nGroups] = beta[i + j * nGroups] * f;
    } else {
      for (index_t j = 0; j < groupSize; ++j) betaNew[i + j * nGroups] = 0.0;
    }
  }
}

}  // namespace nalt
