// This instruction set's entry points: the five routines as the host calls
// them.  Each reads its counts in the documented order, returns early where
// a count leaves nothing to do, and runs this set's kernel.
#include <math.h>

#include "nalt_kernels.h"

namespace nalt {
namespace NALT_TARGET {
NALT_TARGET_BEGIN

void lassoC(const double* beta, double* lambda, const double* weights, const std::int32_t* groupSize,
            const std::int32_t* nGroups, double* norms, double* betaNew) {
  const std::int32_t size = *groupSize;
  if (size == 1) {
    const std::int32_t n = *nGroups;
    if (n <= 0) return;
    lasso_soft(beta, *lambda, weights, n, norms, betaNew);
    return;
  }
  // The scaled penalty is handed back before nGroups is looked at, so a
  // call with no groups still returns lambda * sqrt(groupSize).  A negative
  // size gives NaN here (and the math library's EDOM).
  const double scaled = *lambda * sqrt(static_cast<double>(size));
  *lambda = scaled;
  const std::int32_t n = *nGroups;
  if (n <= 0) return;
  lasso_group(beta, scaled, weights, size, n, norms, betaNew);
}

void maxRow(const double* mat, const std::int32_t* nRow, const std::int32_t* nCol, double* rowMax) {
  const std::int32_t rows = *nRow;
  if (rows <= 0) return;
  const std::int32_t cols = *nCol;
  if (cols <= 0) {
    // An empty row has no element to read; its maximum is -Inf.
    for (std::int32_t i = 0; i < rows; ++i) rowMax[i] = -HUGE_VAL;
    return;
  }
  row_max(mat, rows, cols, rowMax);
}

void rowCumprod(const double* mat, const std::int32_t* nRow, const std::int32_t* nCol, double* cumMat) {
  const std::int32_t rows = *nRow;
  if (rows <= 0) return;
  const std::int32_t cols = *nCol;
  if (cols <= 0) return;
  row_cumprod(mat, rows, cols, cumMat);
}

void rowCumsum(const double* mat, const std::int32_t* nRow, const std::int32_t* nCol, double* cumMat) {
  const std::int32_t rows = *nRow;
  if (rows <= 0) return;
  const std::int32_t cols = *nCol;
  if (cols <= 0) return;
  row_cumsum(mat, rows, cols, cumMat);
}

void yseqlogconstructor(const double* num, const double* den, const std::int32_t* nObs,
                        const std::int32_t* nCat, const std::int32_t* y, double* res) {
  const std::int32_t rows = *nObs;
  if (rows <= 0) return;
  const std::int32_t cols = *nCat;
  if (cols <= 0) return;
  seq_ratio(num, den, rows, cols, y, res);
}

extern const EntryPoints kEntryPoints = {lassoC, maxRow, rowCumprod, rowCumsum, yseqlogconstructor};

NALT_TARGET_END
}  // namespace NALT_TARGET
}  // namespace nalt
