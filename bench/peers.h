// The loops a C programmer would write for the five routines: the columns
// in storage order, each row's running value kept in the output (or in a
// scratch array for lassoC's groups).  Compiled -O3 -march=native, they are
// the benchmark's peers.
#ifndef NALT_BENCH_PEERS_H
#define NALT_BENCH_PEERS_H

#include <cstdint>

namespace peer {

void maxRow(const double* mat, std::int64_t rows, std::int64_t cols, double* rowMax);
void rowCumsum(const double* mat, std::int64_t rows, std::int64_t cols, double* out);
void rowCumprod(const double* mat, std::int64_t rows, std::int64_t cols, double* out);
void yseqlogconstructor(const double* num, const double* den, std::int64_t obs, std::int64_t cats,
                        const std::int32_t* y, double* res);
// Group mode with the scaled penalty; scratch holds nGroups doubles.
void lassoGroup(const double* beta, double scaled, const double* weights, std::int64_t size,
                std::int64_t groups, double* norms, double* betaNew, double* scratch);
void lassoSoft(const double* beta, double lambda, const double* weights, std::int64_t n, double* norms,
               double* betaNew);
// Not a routine's loop but the arithmetic bound of lassoC's groups: the
// square root and division of each group alone, c[k] = 1 - e / sqrt(a[k]),
// on the widest vectors of the build, as the library's own path has them.
void roots(const double* a, double e, std::int64_t n, double* c);

}  // namespace peer

// The same loops compiled a second time, apart (peers.cpp built with
// NALT_PEERS_AGAIN): the sweep's control, the loop against itself at
// another address.
namespace peer_again {

void maxRow(const double* mat, std::int64_t rows, std::int64_t cols, double* rowMax);
void rowCumsum(const double* mat, std::int64_t rows, std::int64_t cols, double* out);
void rowCumprod(const double* mat, std::int64_t rows, std::int64_t cols, double* out);
void yseqlogconstructor(const double* num, const double* den, std::int64_t obs, std::int64_t cats,
                        const std::int32_t* y, double* res);
void lassoGroup(const double* beta, double scaled, const double* weights, std::int64_t size,
                std::int64_t groups, double* norms, double* betaNew, double* scratch);
void lassoSoft(const double* beta, double lambda, const double* weights, std::int64_t n, double* norms,
               double* betaNew);

}  // namespace peer_again

#endif
