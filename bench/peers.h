// The loops a C programmer would write for the five routines: the columns
// in storage order, each row's running value kept in the output (or in a
// scratch array for lassoC's groups).  Compiled -O3 -march=native, they are
// the benchmark's peers.
#ifndef NALT_BENCH_PEERS_H
#define NALT_BENCH_PEERS_H

#include <cstdint>

namespace peer {

#include "peer_loops.inc"

// Not a routine's loop but the arithmetic bound of lassoC's groups: the
// square root and division of each group alone, c[k] = 1 - e / sqrt(a[k]),
// on the widest vectors of the build, as the library's own path has them.
void roots(const double* a, double e, std::int64_t n, double* c);

}  // namespace peer

// The same loops compiled a second time, apart (peers.cpp built with
// NALT_PEERS_AGAIN): the sweep's control, the loop against itself at
// another address.
namespace peer_again {

#include "peer_loops.inc"

}  // namespace peer_again

#endif
