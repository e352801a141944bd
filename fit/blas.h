// The dense products the engine takes from a BLAS: R's own in the R
// package, the system's in the command.  Column-major, 32-bit counts.
#ifndef NALT_FIT_BLAS_H
#define NALT_FIT_BLAS_H

#include <cstddef>

extern "C" {
// Fortran's calling convention, with the hidden lengths of the character
// arguments that gfortran passes last.
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc, std::size_t, std::size_t);
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a, const int* lda,
            const double* x, const int* incx, const double* beta, double* y, const int* incy, std::size_t);
}

namespace sratio::blas {

// c (p x m) = x' * g, x n x p, g n x m.
inline void gemm_tn(int p, int m, int n, const double* x, const double* g, double* c) {
  const double one = 1, zero = 0;
  dgemm_("T", "N", &p, &m, &n, &one, x, &n, g, &n, &zero, c, &p, 1, 1);
}

// y (p) = x' * v, x the first n rows of a matrix of leading dimension ld.
inline void gemv_t(int n, int p, const double* x, int ld, const double* v, double* y) {
  const double one = 1, zero = 0;
  const int inc = 1;
  dgemv_("T", &n, &p, &one, x, &ld, v, &inc, &zero, y, &inc, 1);
}

}  // namespace sratio::blas

#endif
