// The reference: each routine written out literally, row by row and one
// scalar operation at a time, with the same signatures as the library's
// exports.  It shares no code with the library and is the judge the tests
// and fuzzers compare the library against.
#ifndef NALT_TESTS_REFERENCE_H
#define NALT_TESTS_REFERENCE_H

#include <cstdint>

namespace nalt_ref {

void lassoC(const double* beta, double* lambda, const double* weights, const std::int32_t* groupSize,
            const std::int32_t* nGroups, double* norms, double* betaNew);
// lassoC's group mode after the penalty is scaled: the groups of the
// nGroups x groupSize matrix beta thresholded with `scaled`.
void groupThreshold(const double* beta, double scaled, const double* weights, std::int32_t groupSize,
                    std::int32_t nGroups, double* norms, double* betaNew);
void yseqlogconstructor(const double* num, const double* den, const std::int32_t* nObs,
                        const std::int32_t* nCat, const std::int32_t* y, double* res);
void maxRow(const double* mat, const std::int32_t* nRow, const std::int32_t* nCol, double* rowMax);
void rowCumsum(const double* mat, const std::int32_t* nRow, const std::int32_t* nCol, double* cumMat);
void rowCumprod(const double* mat, const std::int32_t* nRow, const std::int32_t* nCol, double* cumMat);

}  // namespace nalt_ref

#endif
