// The five entry points the host resolves by name.  Each reads its counts in
// the documented order, returns early where a count leaves nothing to do,
// and runs one kernel of the set chosen for the CPU.

#include <math.h>

#include "nalt.h"
#include "nalt_kernels.h"

extern "C" {

void lassoC(const double* beta, double* lambda, const double* weights, const int32_t* groupSize,
            const int32_t* nGroups, double* norms, double* betaNew) {
  const int32_t size = *groupSize;
  if (size == 1) {
    const int32_t n = *nGroups;
    if (n <= 0) return;
    nalt::kernels().lasso_soft(beta, *lambda, weights, n, norms, betaNew);
    return;
  }
  // The scaled penalty is handed back before nGroups is looked at, so a
  // call with no groups still returns lambda * sqrt(groupSize).  A negative
  // size gives NaN here (and the math library's EDOM).
  const double scaled = *lambda * sqrt(static_cast<double>(size));
  *lambda = scaled;
  const int32_t n = *nGroups;
  if (n <= 0) return;
  nalt::kernels().lasso_group(beta, scaled, weights, size, n, norms, betaNew);
}

void maxRow(const double* mat, const int32_t* nRow, const int32_t* nCol, double* rowMax) {
  const int32_t rows = *nRow;
  if (rows <= 0) return;
  const int32_t cols = *nCol;
  if (cols <= 0) {
    // An empty row has no element to read; its maximum is -Inf.
    for (int32_t i = 0; i < rows; ++i) rowMax[i] = -HUGE_VAL;
    return;
  }
  nalt::kernels().row_max(mat, rows, cols, rowMax);
}

void rowCumprod(const double* mat, const int32_t* nRow, const int32_t* nCol, double* cumMat) {
  const int32_t rows = *nRow;
  if (rows <= 0) return;
  const int32_t cols = *nCol;
  if (cols <= 0) return;
  nalt::kernels().row_cumprod(mat, rows, cols, cumMat);
}

void rowCumsum(const double* mat, const int32_t* nRow, const int32_t* nCol, double* cumMat) {
  const int32_t rows = *nRow;
  if (rows <= 0) return;
  const int32_t cols = *nCol;
  if (cols <= 0) return;
  nalt::kernels().row_cumsum(mat, rows, cols, cumMat);
}

void yseqlogconstructor(const double* num, const double* den, const int32_t* nObs, const int32_t* nCat,
                        const int32_t* y, double* res) {
  const int32_t rows = *nObs;
  if (rows <= 0) return;
  const int32_t cols = *nCat;
  if (cols <= 0) return;
  nalt::kernels().seq_ratio(num, den, rows, cols, y, res);
}

}  // extern "C"
