#include "nalt_kernels.h"

namespace nalt {

void row_max(const double* mat, index_t nRow, index_t nCol, double* rowMax) {
  for (index_t i = 0; i < nRow; ++i) {
    double m = mat[i];
    for (index_t j = 1; j < nCol; ++j) {
      const double x = mat[i + j * nRow];
      // Strict: NaNs are passed over, the earliest of equal values stays.
      if (x > m) m = x;
    }
    rowMax[i] = m;
  }
}

}  // namespace nalt
