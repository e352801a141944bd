// The five routines the host resolves by name.  Each is the entry point of
// one instruction set (entry_points.cpp): the only one the library has, or
// the widest that the calling CPU also supports.
//
// Under glibc each name is an indirect function: the loader asks its
// resolver once, as it binds the name for the host (at dlsym, or at load
// time for a host linked against the library), and the host's calls then
// go straight to the chosen entry point.  The loader relocates a library
// before those that load it, so the resolvers may read the tables of
// entry points; but a sanitizer's runtime, in the host, has not started
// yet, so they are built without instrumentation.  Elsewhere each call
// goes through the table chosen on the first call, which costs a short
// call under a nanosecond.
#include "nalt.h"
#include "nalt_kernels.h"

// NALT_CHOOSE_ON_FIRST_CALL makes a test build take the other way, so that
// the tests run both.
#if (defined(NALT_HAVE_AVX2) || defined(NALT_HAVE_AVX512)) && defined(__ELF__) && defined(__GLIBC__) && \
    !defined(NALT_CHOOSE_ON_FIRST_CALL)

extern "C" {

// Hidden, as everything but the five routines (clang takes the target of
// an indirect function only by a name with external linkage).
NALT_UNINSTRUMENTED decltype(&lassoC) nalt_resolve_lassoC() { return nalt::widest_entry_points().lassoC; }
NALT_UNINSTRUMENTED decltype(&maxRow) nalt_resolve_maxRow() { return nalt::widest_entry_points().maxRow; }
NALT_UNINSTRUMENTED decltype(&rowCumprod) nalt_resolve_rowCumprod() {
  return nalt::widest_entry_points().rowCumprod;
}
NALT_UNINSTRUMENTED decltype(&rowCumsum) nalt_resolve_rowCumsum() {
  return nalt::widest_entry_points().rowCumsum;
}
NALT_UNINSTRUMENTED decltype(&yseqlogconstructor) nalt_resolve_yseqlogconstructor() {
  return nalt::widest_entry_points().yseqlogconstructor;
}

void lassoC(const double* beta, double* lambda, const double* weights, const int32_t* groupSize,
            const int32_t* nGroups, double* norms, double* betaNew)
    __attribute__((ifunc("nalt_resolve_lassoC")));
void maxRow(const double* mat, const int32_t* nRow, const int32_t* nCol, double* rowMax)
    __attribute__((ifunc("nalt_resolve_maxRow")));
void rowCumprod(const double* mat, const int32_t* nRow, const int32_t* nCol, double* cumMat)
    __attribute__((ifunc("nalt_resolve_rowCumprod")));
void rowCumsum(const double* mat, const int32_t* nRow, const int32_t* nCol, double* cumMat)
    __attribute__((ifunc("nalt_resolve_rowCumsum")));
void yseqlogconstructor(const double* num, const double* den, const int32_t* nObs, const int32_t* nCat,
                        const int32_t* y, double* res)
    __attribute__((ifunc("nalt_resolve_yseqlogconstructor")));

}  // extern "C"

#else

#include <atomic>

namespace {

#if defined(NALT_HAVE_AVX2) || defined(NALT_HAVE_AVX512)
// The table once chosen, else null; constant-initialised, so no
// constructor runs at load time.  Calls that race on the first use each
// find the same table and store the same pointer.
std::atomic<const nalt::EntryPoints*> g_chosen{nullptr};

const nalt::EntryPoints& chosen() {
  const nalt::EntryPoints* e = g_chosen.load(std::memory_order_relaxed);
  if (e) return *e;
  e = &nalt::widest_entry_points();
  g_chosen.store(e, std::memory_order_relaxed);
  return *e;
}
#else
const nalt::EntryPoints& chosen() { return nalt::baseline::kEntryPoints; }
#endif

}  // namespace

extern "C" {

void lassoC(const double* beta, double* lambda, const double* weights, const int32_t* groupSize,
            const int32_t* nGroups, double* norms, double* betaNew) {
  chosen().lassoC(beta, lambda, weights, groupSize, nGroups, norms, betaNew);
}

void maxRow(const double* mat, const int32_t* nRow, const int32_t* nCol, double* rowMax) {
  chosen().maxRow(mat, nRow, nCol, rowMax);
}

void rowCumprod(const double* mat, const int32_t* nRow, const int32_t* nCol, double* cumMat) {
  chosen().rowCumprod(mat, nRow, nCol, cumMat);
}

void rowCumsum(const double* mat, const int32_t* nRow, const int32_t* nCol, double* cumMat) {
  chosen().rowCumsum(mat, nRow, nCol, cumMat);
}

void yseqlogconstructor(const double* num, const double* den, const int32_t* nObs, const int32_t* nCat,
                        const int32_t* y, double* res) {
  chosen().yseqlogconstructor(num, den, nObs, nCat, y, res);
}

}  // extern "C"

#endif
