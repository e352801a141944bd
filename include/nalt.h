/*
 * NALT: numerical kernels for a statistical modelling host.
 *
 * Every argument is the address of caller-owned memory: counts are one
 * int32_t of which only the first element is read (never written), real
 * arrays are IEEE-754 doubles, and a matrix with r rows and c columns is
 * r * c doubles in column-major order, element (i, j) at position i + j * r
 * (positions are computed in 64-bit arithmetic).  The routines keep no
 * state, allocate nothing, validate nothing and report nothing; results are
 * IEEE double arithmetic in the documented order (each operation rounded on
 * its own, no fused multiply-add).  Every zero a rule sets is +0; other
 * results keep their operation's sign, -0 included, and a maximum is one of
 * its row's values.  Apart from the aliasing each routine allows, arrays
 * must not overlap.
 */
#ifndef NALT_H
#define NALT_H

#include <stdint.h>

#if defined(NALT_BUILDING_LIBRARY) && defined(__GNUC__) && !defined(_WIN32)
#define NALT_API __attribute__((visibility("default")))
#else
#define NALT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Lasso (groupSize == 1) or group-lasso (any other groupSize) thresholding
 * of beta, an nGroups x groupSize matrix whose row i is group i.
 *
 * groupSize == 1: for each i, t = *lambda * weights[i]; norms[i] = t;
 *   betaNew[i] = beta[i] - t if beta[i] > t, beta[i] + t if -t > beta[i],
 *   else +0 (so NaN gives +0).  *lambda is not written.
 * otherwise: *lambda is overwritten with *lambda * sqrt(groupSize) first,
 *   even when nGroups <= 0.  For each group, norms[i] = sqrt(norms[i] +
 *   sum_j beta(i,j)^2) (the entry value of norms[i] starts the sum; pass
 *   zeros for the plain norm); with e = *lambda * weights[i], the row of
 *   betaNew is beta(i,j) * (1 - e / norms[i]) if norms[i] > e, else +0.
 *   groupSize <= 0 only takes the square roots of norms.
 * nGroups <= 0: nothing more is written.  betaNew may be beta.
 */
NALT_API void lassoC(const double *beta, double *lambda,
                     const double *weights, const int32_t *groupSize,
                     const int32_t *nGroups, double *norms, double *betaNew);

/*
 * rowMax[i] = maximum of row i of the nRow x nCol matrix mat, scanning the
 * columns in order and keeping the current value unless x > current: a NaN
 * in column 0 is the result, later NaNs are passed over, and among equal
 * values the earliest stays (a row (-0, +0) gives -0).
 * nCol <= 0: mat is not read and every rowMax[i] is -Inf.
 * nRow <= 0: nothing is written.  rowMax may be mat.
 */
NALT_API void maxRow(const double *mat, const int32_t *nRow,
                     const int32_t *nCol, double *rowMax);

/*
 * cumMat(i, j) = ((1 * mat(i, 0)) * mat(i, 1)) ... * mat(i, j), the running
 * product along each row of the nRow x nCol matrix mat, left to right.
 * nRow <= 0 or nCol <= 0: nothing is written.  cumMat may be mat.
 */
NALT_API void rowCumprod(const double *mat, const int32_t *nRow,
                         const int32_t *nCol, double *cumMat);

/*
 * cumMat(i, j) = ((+0 + mat(i, 0)) + mat(i, 1)) ... + mat(i, j), the running
 * sum along each row of the nRow x nCol matrix mat, left to right (so a -0
 * at the start of a row becomes +0).
 * nRow <= 0 or nCol <= 0: nothing is written.  cumMat may be mat.
 */
NALT_API void rowCumsum(const double *mat, const int32_t *nRow,
                        const int32_t *nCol, double *cumMat);

/*
 * For each observation i with category c = y[i] (0-based), row i of the
 * nObs x nCat matrix res is num(i, j) / den(i, j) for j < c, 1 / den(i, c)
 * at j == c, and +0 for j > c.  A category >= nCat gives a row of ratios,
 * a negative one a row of +0.  Every position of res is written.
 * nObs <= 0 or nCat <= 0: nothing is read or written (y included).
 * res may be num or den.
 */
NALT_API void yseqlogconstructor(const double *num, const double *den,
                                 const int32_t *nObs, const int32_t *nCat,
                                 const int32_t *y, double *res);

#ifdef __cplusplus
}
#endif

#endif /* NALT_H */
