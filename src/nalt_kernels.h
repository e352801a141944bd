// Internal kernel interface.  The exported entry points (exports.cpp) read
// the counts, apply the rules that concern the counts alone, and hand the
// kernels positive sizes as 64-bit values, so that no kernel computes a
// position in 32-bit arithmetic.
//
// The kernel sources (kernels/, rows/ and kernel_table.cpp) are compiled
// once per instruction set the library runs on, NALT_TARGET naming it:
// `baseline` (the platform's, SSE2 on x86-64) and, on x86-64, `avx2` and
// `avx512` (AVX-512F).  What they define, the vector layer included, lives
// in nalt::NALT_TARGET, so the copies never meet; each set is reached
// through its table of kernels, and kernels() picks the table for the
// calling CPU.
#ifndef NALT_KERNELS_H
#define NALT_KERNELS_H

#include <atomic>
#include <cstdint>

#if (defined(__i386__) || defined(_M_IX86)) && !defined(__SSE2_MATH__)
#error "32-bit x86 needs SSE2 arithmetic (-msse2 -mfpmath=sse): x87 rounds every result twice"
#endif

#ifndef NALT_TARGET
#define NALT_TARGET baseline
#endif

namespace nalt {

using index_t = std::int64_t;

// One instruction set's kernels.
struct Kernels {
  // Soft-thresholding of n coefficients: t = lambda * weights[i] goes to
  // norms[i], beta[i] is moved towards zero by t or becomes +0.  n >= 1.
  void (*lasso_soft)(const double* beta, double lambda, const double* weights, index_t n, double* norms,
                     double* betaNew);
  // Group soft-thresholding of the nGroups x groupSize matrix beta with the
  // already scaled penalty lambda.  nGroups >= 1; groupSize <= 0 only takes
  // the square roots of norms.
  void (*lasso_group)(const double* beta, double lambda, const double* weights, index_t groupSize,
                      index_t nGroups, double* norms, double* betaNew);
  // Ratio matrix of the sequential response.  nObs >= 1, nCat >= 1.
  void (*seq_ratio)(const double* num, const double* den, index_t nObs, index_t nCat, const std::int32_t* y,
                    double* res);
  // Row maxima.  nRow >= 1, nCol >= 1.
  void (*row_max)(const double* mat, index_t nRow, index_t nCol, double* rowMax);
  // Running sums and products along the rows.  nRow >= 1, nCol >= 1.
  void (*row_cumsum)(const double* mat, index_t nRow, index_t nCol, double* out);
  void (*row_cumprod)(const double* mat, index_t nRow, index_t nCol, double* out);
};

namespace baseline {
extern const Kernels kKernels;
}
#if defined(NALT_HAVE_AVX2)
namespace avx2 {
extern const Kernels kKernels;
}
#endif
#if defined(NALT_HAVE_AVX512)
namespace avx512 {
extern const Kernels kKernels;
}
#endif

// The kernels for the calling CPU: the widest set it and its operating
// system support, found on the first call.  Inline, so that the entry
// points load the chosen table rather than call for it: a tenth of the
// time of a call on one coefficient (0.5 of 5.5 ns, measured on Zen 5).
#if defined(NALT_HAVE_AVX2) || defined(NALT_HAVE_AVX512)
// The table once chosen, else null; constant-initialised, so no
// constructor runs at load time.
extern std::atomic<const Kernels*> g_chosen;
const Kernels& choose_kernels();

inline const Kernels& kernels() {
  const Kernels* k = g_chosen.load(std::memory_order_relaxed);
  return k ? *k : choose_kernels();
}
#else
inline const Kernels& kernels() { return baseline::kKernels; }
#endif

// The size of the last-level cache of the calling CPU, as the processor
// describes it (32 MiB where it does not), asked on the first call.
index_t last_level_cache_bytes();

// The kernels of the instruction set being compiled.
namespace NALT_TARGET {
void lasso_soft(const double* beta, double lambda, const double* weights, index_t n, double* norms,
                double* betaNew);
void lasso_group(const double* beta, double lambda, const double* weights, index_t groupSize, index_t nGroups,
                 double* norms, double* betaNew);
void seq_ratio(const double* num, const double* den, index_t nObs, index_t nCat, const std::int32_t* y,
               double* res);
void row_max(const double* mat, index_t nRow, index_t nCol, double* rowMax);
void row_cumsum(const double* mat, index_t nRow, index_t nCol, double* out);
void row_cumprod(const double* mat, index_t nRow, index_t nCol, double* out);
}  // namespace NALT_TARGET

}  // namespace nalt

#endif
