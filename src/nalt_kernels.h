// Internal kernel interface.  The entry points (entry_points.cpp) read the
// counts, apply the rules that concern the counts alone, and hand the
// kernels positive sizes as 64-bit values, so that no kernel computes a
// position in 32-bit arithmetic.
//
// The kernel sources (kernels/, rows/ and entry_points.cpp) are compiled
// once per instruction set the library runs on, NALT_TARGET naming it:
// `baseline` (the platform's, SSE2 on x86-64) and, on x86-64, `avx2` and
// `avx512` (AVX-512F).  What they define, the vector layer included, lives
// in nalt::NALT_TARGET, so the copies never meet; each set's entry points
// are also in its table, and exports.cpp hands the host those of the set
// for the calling CPU.
#ifndef NALT_KERNELS_H
#define NALT_KERNELS_H

#include <cstdint>

#include "tuning.h"

#if (defined(__i386__) || defined(_M_IX86)) && !defined(__SSE2_MATH__)
#error "32-bit x86 needs SSE2 arithmetic (-msse2 -mfpmath=sse): x87 rounds every result twice"
#endif

// The build names a wide copy's set with NALT_TARGET_AVX2 or
// NALT_TARGET_AVX512 (neither: the baseline).  The instruction set itself
// comes from the source, not from the command line: every function of a
// copy lies between NALT_TARGET_BEGIN and NALT_TARGET_END, after the last
// header, which the compiler builds for the set as if each carried the
// target attribute.  So nothing of the standard library is built for it.
#define NALT_PRAGMA(...) NALT_PRAGMA_(__VA_ARGS__)
#define NALT_PRAGMA_(...) _Pragma(#__VA_ARGS__)
#if defined(NALT_TARGET_AVX512)
#define NALT_TARGET avx512
#define NALT_TARGET_SET "avx512f"
#elif defined(NALT_TARGET_AVX2)
#define NALT_TARGET avx2
#define NALT_TARGET_SET "avx2"
#else
#define NALT_TARGET baseline
#endif
#if !defined(NALT_TARGET_SET)
#define NALT_TARGET_BEGIN
#define NALT_TARGET_END
#elif defined(__clang__)
#define NALT_TARGET_BEGIN \
  NALT_PRAGMA(clang attribute push(__attribute__((target(NALT_TARGET_SET))), apply_to = function))
#define NALT_TARGET_END NALT_PRAGMA(clang attribute pop)
#else
#define NALT_TARGET_BEGIN NALT_PRAGMA(GCC push_options) NALT_PRAGMA(GCC target(NALT_TARGET_SET))
#define NALT_TARGET_END NALT_PRAGMA(GCC pop_options)
#endif

namespace nalt {

// One instruction set's entry points, with the host's signatures (nalt.h).
struct EntryPoints {
  void (*lassoC)(const double* beta, double* lambda, const double* weights, const std::int32_t* groupSize,
                 const std::int32_t* nGroups, double* norms, double* betaNew);
  void (*maxRow)(const double* mat, const std::int32_t* nRow, const std::int32_t* nCol, double* rowMax);
  void (*rowCumprod)(const double* mat, const std::int32_t* nRow, const std::int32_t* nCol, double* cumMat);
  void (*rowCumsum)(const double* mat, const std::int32_t* nRow, const std::int32_t* nCol, double* cumMat);
  void (*yseqlogconstructor)(const double* num, const double* den, const std::int32_t* nObs,
                             const std::int32_t* nCat, const std::int32_t* y, double* res);
};

namespace baseline {
extern const EntryPoints kEntryPoints;
}
#if defined(NALT_HAVE_AVX2)
namespace avx2 {
extern const EntryPoints kEntryPoints;
}
#endif
#if defined(NALT_HAVE_AVX512)
namespace avx512 {
extern const EntryPoints kEntryPoints;
}
#endif

#if defined(NALT_HAVE_AVX2) || defined(NALT_HAVE_AVX512)
// The entry points of the widest set the library has and the calling CPU
// and its operating system support.  It may run while the loader binds the
// host's names, before a sanitizer's runtime has started (see
// exports.cpp), so it and what it calls are built without instrumentation.
// (Clang's no_sanitize keeps ThreadSanitizer's calls on entry and exit,
// and its disable_sanitizer_instrumentation, in Clang 14, AddressSanitizer's
// checks: it takes both.)
#if defined(__has_attribute) && __has_attribute(disable_sanitizer_instrumentation)
#define NALT_UNINSTRUMENTED \
  __attribute__((disable_sanitizer_instrumentation, no_sanitize("address", "thread", "undefined")))
#else
#define NALT_UNINSTRUMENTED __attribute__((no_sanitize("address", "thread", "undefined")))
#endif
NALT_UNINSTRUMENTED const EntryPoints& widest_entry_points();
#endif

// The size of the last-level cache of the calling CPU, as the processor
// describes it (32 MiB where it does not), asked on the first call.
index_t last_level_cache_bytes();

// The instruction set being compiled: its entry points, as in EntryPoints,
// and its kernels.
namespace NALT_TARGET {
NALT_TARGET_BEGIN
void lassoC(const double* beta, double* lambda, const double* weights, const std::int32_t* groupSize,
            const std::int32_t* nGroups, double* norms, double* betaNew);
void maxRow(const double* mat, const std::int32_t* nRow, const std::int32_t* nCol, double* rowMax);
void rowCumprod(const double* mat, const std::int32_t* nRow, const std::int32_t* nCol, double* cumMat);
void rowCumsum(const double* mat, const std::int32_t* nRow, const std::int32_t* nCol, double* cumMat);
void yseqlogconstructor(const double* num, const double* den, const std::int32_t* nObs,
                        const std::int32_t* nCat, const std::int32_t* y, double* res);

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
NALT_TARGET_END
}  // namespace NALT_TARGET

}  // namespace nalt

#endif
