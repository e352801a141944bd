// The Eigen peers of bench/eigen_peers.cpp shipped as the loop library is
// (bench/loop_library.cpp): the five routines with the host's calling
// convention, for nalt_ab to set a build of NALT against Eigen.
#include <cmath>
#include <cstdint>

#include "eigen_peers.h"

// Group mode keeps each group's factor in a stack array, so calls of more
// groups than this do nothing.
constexpr std::int64_t kEigenLibraryGroups = 1024;

extern "C" {

__attribute__((visibility("default"))) void lassoC(const double* beta, double* lambda, const double* weights,
                                                   const std::int32_t* groupSize, const std::int32_t* nGroups,
                                                   double* norms, double* betaNew) {
  if (*groupSize == 1) {
    if (*nGroups > 0) eigen_peer::lassoSoft(beta, *lambda, weights, *nGroups, norms, betaNew);
    return;
  }
  *lambda *= std::sqrt(static_cast<double>(*groupSize));
  double scratch[kEigenLibraryGroups];
  if (*nGroups > 0 && *nGroups <= kEigenLibraryGroups)
    eigen_peer::lassoGroup(beta, *lambda, weights, *groupSize, *nGroups, norms, betaNew, scratch);
}

__attribute__((visibility("default"))) void maxRow(const double* mat, const std::int32_t* nRow,
                                                   const std::int32_t* nCol, double* rowMax) {
  if (*nRow > 0 && *nCol > 0) eigen_peer::maxRow(mat, *nRow, *nCol, rowMax);
}

__attribute__((visibility("default"))) void rowCumsum(const double* mat, const std::int32_t* nRow,
                                                      const std::int32_t* nCol, double* cumMat) {
  if (*nRow > 0 && *nCol > 0) eigen_peer::rowCumsum(mat, *nRow, *nCol, cumMat);
}

__attribute__((visibility("default"))) void rowCumprod(const double* mat, const std::int32_t* nRow,
                                                       const std::int32_t* nCol, double* cumMat) {
  if (*nRow > 0 && *nCol > 0) eigen_peer::rowCumprod(mat, *nRow, *nCol, cumMat);
}

}  // extern "C"
