// Internal kernel interface.  The exported entry points (exports.cpp) read
// the counts, apply the rules that concern the counts alone, and hand the
// kernels positive sizes as 64-bit values, so that no kernel computes a
// position in 32-bit arithmetic.
#ifndef NALT_KERNELS_H
#define NALT_KERNELS_H

#include <cstdint>

#if (defined(__i386__) || defined(_M_IX86)) && !defined(__SSE2_MATH__)
#error "32-bit x86 needs SSE2 arithmetic (-msse2 -mfpmath=sse): x87 rounds every result twice"
#endif

namespace nalt {

using index_t = std::int64_t;

// Soft-thresholding of n coefficients: t = lambda * weights[i] goes to
// norms[i], beta[i] is moved towards zero by t or becomes +0.  n >= 1.
void lasso_soft(const double* beta, double lambda, const double* weights, index_t n, double* norms,
                double* betaNew);

// Group soft-thresholding of the nGroups x groupSize matrix beta with the
// already scaled penalty lambda.  nGroups >= 1; groupSize <= 0 only takes
// the square roots of norms.
void lasso_group(const double* beta, double lambda, const double* weights, index_t groupSize, index_t nGroups,
                 double* norms, double* betaNew);

// Ratio matrix of the sequential response.  nObs >= 1, nCat >= 1.
void seq_ratio(const double* num, const double* den, index_t nObs, index_t nCat, const std::int32_t* y,
               double* res);

// Row maxima.  nRow >= 1, nCol >= 1.
void row_max(const double* mat, index_t nRow, index_t nCol, double* rowMax);

// Running sums and products along the rows.  nRow >= 1, nCol >= 1.
void row_cumsum(const double* mat, index_t nRow, index_t nCol, double* out);
void row_cumprod(const double* mat, index_t nRow, index_t nCol, double* out);

}  // namespace nalt

#endif
