/*
 * Soft-thresholds coefficients singly or by group, forms ratios up to a per-row category, and
 * takes row maxima, running sums and running products. Matrices are stored by column, so row i,
 * column j of n rows sits at i + j * n. The routines share no state; only lassoC calls another,
 * handing sizes other than 1 to groupThreshold.
 */
#include "reference.h"

#include <math.h>

namespace nalt_ref {

using std::int32_t;
using std::int64_t;

void lassoC(const double* beta, double* lambda, const double* weights, const int32_t* groupSize,
            const int32_t* nGroups, double* norms, double* betaNew) {
  const int32_t size = *groupSize;
  if (size == 1) {
    const int32_t n = *nGroups;
    if (n <= 0) return;
    for (int64_t i = 0; i < n; ++i) {
      // Here norms receives the threshold, not a norm. With t = 1, -3 becomes -2 and 0.5 becomes
      // 0; a NaN fails both tests and also gives +0.0.
      const double t = *lambda * weights[i];
      norms[i] = t;
      const double b = beta[i];
      if (b > t)
        betaNew[i] = b - t;
      else if (-t > b)
        betaNew[i] = b + t;
      else
        betaNew[i] = +0.0;
    }
    return;
  }
  const double s = sqrt((double)size);
  // The caller's lambda is overwritten before the group count is checked, so it changes even with
  // no groups.
  const double scaled = *lambda * s;
  *lambda = scaled;
  const int32_t n = *nGroups;
  if (n <= 0) return;
  groupThreshold(beta, scaled, weights, size, n, norms, betaNew);
}

void groupThreshold(const double* beta, double scaled, const double* weights, int32_t size, int32_t n,
                    double* norms, double* betaNew) {
  for (int64_t i = 0; i < n; ++i) {
    // norms is input too: its old value is added to the squares, so zeros give the plain norm.
    double acc = norms[i];
    for (int64_t j = 0; j < size; ++j) {
      const double sq = beta[i + j * n] * beta[i + j * n];
      acc = acc + sq;
    }
    const double d = sqrt(acc);
    norms[i] = d;
    const double e = scaled * weights[i];
    // Group (3, 4) with e = 1 has d = 5 and shrinks by 0.8 to (2.4, 3.2). Equality or NaN goes to
    // zeros, so d = 0 never divides when e is 0.
    if (d > e) {
      const double f = 1.0 - (e / d);
      for (int64_t j = 0; j < size; ++j) betaNew[i + j * n] = beta[i + j * n] * f;
    } else {
      for (int64_t j = 0; j < size; ++j) betaNew[i + j * n] = +0.0;
    }
  }
}

void yseqlogconstructor(const double* num, const double* den, const int32_t* nObs, const int32_t* nCat,
                        const int32_t* y, double* res) {
  const int32_t n = *nObs;
  if (n <= 0) return;
  const int32_t m = *nCat;
  if (m <= 0) return;
  for (int64_t i = 0; i < n; ++i) {
    const int32_t c = y[i];
    for (int32_t j = 0; j < m; ++j) {
      // Widened before multiplying, since j * n can overflow 32 bits.
      const int64_t k = i + (int64_t)j * n;
      if (j > c)
        res[k] = +0.0;
      else if (j == c)
        res[k] = 1.0 / den[k];
      else
        res[k] = num[k] / den[k];
    }
  }
}

void maxRow(const double* mat, const int32_t* nRow, const int32_t* nCol, double* rowMax) {
  const int32_t r = *nRow;
  if (r <= 0) return;
  const int32_t c = *nCol;
  for (int64_t i = 0; i < r; ++i) {
    if (c <= 0) {
      rowMax[i] = -INFINITY;
      continue;
    }
    double m = mat[i];
    for (int64_t j = 1; j < c; ++j) {
      const double x = mat[i + j * r];
      // False whenever either side is NaN, so only a NaN in the first column survives.
      if (x > m) m = x;
    }
    rowMax[i] = m;
  }
}

void rowCumsum(const double* mat, const int32_t* nRow, const int32_t* nCol, double* cumMat) {
  const int32_t r = *nRow;
  if (r <= 0) return;
  const int32_t c = *nCol;
  for (int64_t i = 0; i < r; ++i) {
    // Starting at +0.0 turns a leading -0.0 into +0.0.
    double s = +0.0;
    for (int64_t j = 0; j < c; ++j) {
      s = s + mat[i + j * r];
      cumMat[i + j * r] = s;
    }
  }
}

void rowCumprod(const double* mat, const int32_t* nRow, const int32_t* nCol, double* cumMat) {
  const int32_t r = *nRow;
  if (r <= 0) return;
  const int32_t c = *nCol;
  for (int64_t i = 0; i < r; ++i) {
    double p = 1.0;
    for (int64_t j = 0; j < c; ++j) {
      p = p * mat[i + j * r];
      cumMat[i + j * r] = p;
    }
  }
}

}  // namespace nalt_ref
