// The plain loops of bench/peers.cpp shipped as a C programmer would ship
// them: a shared library of the five routines with the host's calling
// convention, each export one function around its loop.  The small-call
// benchmark loads it beside NALT, so that on calls of a few elements, where
// the call itself is much of the cost, both pay the same: a call through a
// pointer into a shared library.
#include <cmath>
#include <cstdint>

#include "peers.cpp"

// Group mode keeps each group's factor in a stack array, so calls of more
// groups than this are not benchmarked against it.
constexpr std::int64_t kLoopLibraryGroups = 1024;

extern "C" {

__attribute__((visibility("default"))) void lassoC(const double* beta, double* lambda, const double* weights,
                                                   const std::int32_t* groupSize, const std::int32_t* nGroups,
                                                   double* norms, double* betaNew) {
  if (*groupSize == 1) {
    if (*nGroups > 0) peer::lassoSoft(beta, *lambda, weights, *nGroups, norms, betaNew);
    return;
  }
  *lambda *= std::sqrt(static_cast<double>(*groupSize));
  double scratch[kLoopLibraryGroups];
  if (*nGroups > 0 && *nGroups <= kLoopLibraryGroups)
    peer::lassoGroup(beta, *lambda, weights, *groupSize, *nGroups, norms, betaNew, scratch);
}

__attribute__((visibility("default"))) void maxRow(const double* mat, const std::int32_t* nRow,
                                                   const std::int32_t* nCol, double* rowMax) {
  if (*nRow > 0 && *nCol > 0) peer::maxRow(mat, *nRow, *nCol, rowMax);
}

__attribute__((visibility("default"))) void rowCumsum(const double* mat, const std::int32_t* nRow,
                                                      const std::int32_t* nCol, double* cumMat) {
  if (*nRow > 0 && *nCol > 0) peer::rowCumsum(mat, *nRow, *nCol, cumMat);
}

__attribute__((visibility("default"))) void rowCumprod(const double* mat, const std::int32_t* nRow,
                                                       const std::int32_t* nCol, double* cumMat) {
  if (*nRow > 0 && *nCol > 0) peer::rowCumprod(mat, *nRow, *nCol, cumMat);
}

__attribute__((visibility("default"))) void yseqlogconstructor(const double* num, const double* den,
                                                               const std::int32_t* nObs,
                                                               const std::int32_t* nCat, const std::int32_t* y,
                                                               double* res) {
  if (*nObs > 0 && *nCat > 0) peer::yseqlogconstructor(num, den, *nObs, *nCat, y, res);
}

}  // extern "C"
