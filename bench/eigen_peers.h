// The five routines written with Eigen 3, the library a C++ user would pick
// instead (eigen_peers.cpp).  yseqlogconstructor takes the categories as
// doubles, as an Eigen user holds them.
#ifndef NALT_BENCH_EIGEN_PEERS_H
#define NALT_BENCH_EIGEN_PEERS_H

#include <cstdint>

namespace eigen_peer {

void maxRow(const double* mat, std::int64_t rows, std::int64_t cols, double* rowMax);
void rowCumsum(const double* mat, std::int64_t rows, std::int64_t cols, double* out);
void rowCumprod(const double* mat, std::int64_t rows, std::int64_t cols, double* out);
void yseqlogconstructor(const double* num, const double* den, std::int64_t obs, std::int64_t cats,
                        const double* y, double* res);
void lassoGroup(const double* beta, double scaled, const double* weights, std::int64_t size,
                std::int64_t groups, double* norms, double* betaNew, double* scratch);
void lassoSoft(const double* beta, double lambda, const double* weights, std::int64_t n, double* norms,
               double* betaNew);

}  // namespace eigen_peer

#endif
