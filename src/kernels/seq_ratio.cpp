#include "nalt_kernels.h"

namespace nalt {

void seq_ratio(const double* num, const double* den, index_t nObs,
               index_t nCat, const std::int32_t* y, double* res) {
  for (index_t i = 0; i < nObs; ++i) {
    const index_t c = y[i];
    for (index_t j = 0; j < nCat; ++j) {
      const index_t k = i + j * nObs;
      if (j > c)
        res[k] = 0.0;
      else if (j == c)
        res[k] = 1.0 / den[k];
      else
        res[k] = num[k] / den[k];
    }
  }
}

}  // namespace nalt
