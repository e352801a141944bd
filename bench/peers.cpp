#include "peers.h"

#include <cmath>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#if defined(NALT_PEERS_AGAIN)
namespace peer_again {
#else
namespace peer {
#endif

void maxRow(const double* mat, std::int64_t rows, std::int64_t cols, double* rowMax) {
  for (std::int64_t i = 0; i < rows; ++i) rowMax[i] = mat[i];
  for (std::int64_t j = 1; j < cols; ++j) {
    const double* x = mat + j * rows;
    for (std::int64_t i = 0; i < rows; ++i) rowMax[i] = x[i] > rowMax[i] ? x[i] : rowMax[i];
  }
}

void rowCumsum(const double* mat, std::int64_t rows, std::int64_t cols, double* out) {
  for (std::int64_t i = 0; i < rows; ++i) out[i] = 0.0 + mat[i];
  for (std::int64_t j = 1; j < cols; ++j)
    for (std::int64_t i = 0; i < rows; ++i) out[i + j * rows] = out[i + (j - 1) * rows] + mat[i + j * rows];
}

void rowCumprod(const double* mat, std::int64_t rows, std::int64_t cols, double* out) {
  for (std::int64_t i = 0; i < rows; ++i) out[i] = 1.0 * mat[i];
  for (std::int64_t j = 1; j < cols; ++j)
    for (std::int64_t i = 0; i < rows; ++i) out[i + j * rows] = out[i + (j - 1) * rows] * mat[i + j * rows];
}

void yseqlogconstructor(const double* num, const double* den, std::int64_t obs, std::int64_t cats,
                        const std::int32_t* y, double* res) {
  for (std::int64_t j = 0; j < cats; ++j)
    for (std::int64_t i = 0; i < obs; ++i) {
      const std::int64_t k = i + j * obs;
      res[k] = j > y[i] ? 0.0 : j == y[i] ? 1.0 / den[k] : num[k] / den[k];
    }
}

void lassoGroup(const double* beta, double scaled, const double* weights, std::int64_t size,
                std::int64_t groups, double* norms, double* betaNew, double* scratch) {
  for (std::int64_t j = 0; j < size; ++j)
    for (std::int64_t i = 0; i < groups; ++i)
      norms[i] = norms[i] + beta[i + j * groups] * beta[i + j * groups];
  for (std::int64_t i = 0; i < groups; ++i) {
    const double d = std::sqrt(norms[i]), e = scaled * weights[i];
    norms[i] = d;
    scratch[i] = d > e ? 1.0 - e / d : 0.0;
  }
  for (std::int64_t j = 0; j < size; ++j)
    for (std::int64_t i = 0; i < groups; ++i)
      betaNew[i + j * groups] = scratch[i] != 0.0 ? beta[i + j * groups] * scratch[i] : 0.0;
}

void lassoSoft(const double* beta, double lambda, const double* weights, std::int64_t n, double* norms,
               double* betaNew) {
  for (std::int64_t i = 0; i < n; ++i) {
    const double t = lambda * weights[i], b = beta[i];
    norms[i] = t;
    betaNew[i] = b > t ? b - t : -t > b ? b + t : 0.0;
  }
}

#if !defined(NALT_PEERS_AGAIN)
void roots(const double* a, double e, std::int64_t n, double* c) {
  std::int64_t k = 0;
#if defined(__AVX512F__)
  const __m512d ev = _mm512_set1_pd(e), one = _mm512_set1_pd(1.0);
  for (; k + 8 <= n; k += 8)
    _mm512_storeu_pd(c + k, _mm512_sub_pd(one, _mm512_div_pd(ev, _mm512_sqrt_pd(_mm512_loadu_pd(a + k)))));
#elif defined(__AVX__)
  const __m256d ev = _mm256_set1_pd(e), one = _mm256_set1_pd(1.0);
  for (; k + 4 <= n; k += 4)
    _mm256_storeu_pd(c + k, _mm256_sub_pd(one, _mm256_div_pd(ev, _mm256_sqrt_pd(_mm256_loadu_pd(a + k)))));
#elif defined(__SSE2__)
  const __m128d ev = _mm_set1_pd(e), one = _mm_set1_pd(1.0);
  for (; k + 2 <= n; k += 2)
    _mm_storeu_pd(c + k, _mm_sub_pd(one, _mm_div_pd(ev, _mm_sqrt_pd(_mm_loadu_pd(a + k)))));
#endif
  for (; k < n; ++k) c[k] = 1.0 - e / std::sqrt(a[k]);
}
#endif

}  // namespace
