// Every number the kernels choose by: sizes, counts and distances, named for
// what they mean.  A port to another CPU retunes this file alone.  The
// figure behind each, and the CPU it was measured on, is in the table of
// constants in docs/design.md; names here and there are the same.
//
// Sizes are in bytes, counts in doubles (rows, groups), lines or columns.
#ifndef NALT_TUNING_H
#define NALT_TUNING_H

#include <cstdint>

namespace nalt {

using index_t = std::int64_t;

// --- The memory system ------------------------------------------------------

// Bytes in a cache line.
constexpr index_t kLineBytes = 64;
// The L1 data cache's size.
constexpr index_t kL1Bytes = index_t{48} << 10;
// The span over which the L1 cache's set index repeats, and over which a
// load is matched against earlier stores by its low address bits.
constexpr index_t kAliasBytes = 4096;
// The last-level cache size taken where the CPU does not describe it.
constexpr index_t kAssumedCacheBytes = index_t{32} << 20;
// Inputs from this size on are taken to come from beyond the L2 cache:
// sweeps of short runs prefetch them.
constexpr index_t kInCacheBelowBytes = index_t{1} << 20;
// Outputs below this size never stream, whatever the cache size; a test of
// the size alone, so that short calls need not ask for the cache size.
constexpr index_t kNeverStreamBelowBytes = index_t{8} << 20;
// How near, modulo kAliasBytes, a load may come after a store still in
// flight: the few hundred bytes a sweep's loads run ahead of its stores.
constexpr index_t kLoadsApartBytes = 512;

// --- The blocked traversal (all row routines and lassoC's groups) -----------

// The row routines take a matrix in storage order up to this size (the
// running values also up to the last-level cache's).
constexpr index_t kStorageOrderBytes = index_t{8} << 20;
// Rows per block of many columns (and the size of the stack arrays).
constexpr index_t kBlockRows = 3584;
// Runs shorter than this, read from memory, are prefetched a line per line.
constexpr index_t kShortRunRows = 1024;
// Columns a pass of the blocked traversal takes together.
constexpr index_t kColumnGroup = 4;
// Rows whose running values all stay in registers: any count up to
// kNarrowRows, and multiples of the vector width up to kNarrowVectors
// vectors; blocks of rows in registers take up to kNarrowVectors vectors.
constexpr int kNarrowRows = 8;
constexpr int kNarrowVectors = 8;
// Independent accumulators of maxRow's narrow rows, one stream: enough to
// cover the latency of a maximum (2 cycles here) at two loads a cycle.  A
// vector of rows across the columns takes kAcrossChains, one column each.
constexpr index_t kNarrowChains = 4;
constexpr index_t kAcrossChains = 8;
// Below this many steps of the accumulators, each row goes as one chain:
// kNarrowSequentialSteps, or kNarrowOnePeriodSteps where the row count
// divides the vector's lanes, as one vector holds each place of the rows
// and their combination costs least.
constexpr index_t kNarrowSequentialSteps = 4;
constexpr index_t kNarrowOnePeriodSteps = 2;
// A step that does much work per byte prefetches its long runs this far ahead.
constexpr index_t kPrefetchAheadLines = 12;

// --- rowCumsum and rowCumprod -----------------------------------------------

// Up to this many columns, every row goes through all of them at once.
constexpr int kFewColumns = 4;
// Past the cache, one block of up to this many rows streams from registers.
constexpr index_t kStreamedRows = 56;
// Rows per block, at most, of the running values' blocked traversal of
// more than kBlockRows rows, but for ordinary stores over
// kRunningManyColumns columns or more: the running values (16 KiB) stay in
// the L1 cache beside the lines in flight, and the runs are long enough for
// the memory streams.
constexpr index_t kRunningBlockRows = 2048;
constexpr index_t kRunningManyColumns = 16;
// Storage order in blocks of rows of at least kStorageBlockRows, from
// kRowBlocksColumns columns (or rows a multiple of 64-byte vectors), over
// kRowBlocksAboveBytes and up to kRowBlocksBytes.  Up to kRowBlocksAboveBytes
// input and output together fill at most half the L2 cache, from which
// whole columns read back the column before as fast.
constexpr index_t kStorageBlockRows = 1024;
constexpr index_t kRowBlocksColumns = 16;
constexpr index_t kRowBlocksAboveBytes = index_t{256} << 10;
constexpr index_t kRowBlocksBytes = index_t{4} << 20;
// Storage order takes columns of this size or more in pairs.
constexpr index_t kPairedColumnBytes = index_t{32} << 10;
// From this size, with 64-byte vectors, storage order also loads each
// column's input kLoadAheadLines ahead: input and output then fill the L2
// cache, and the lines come from the L3.
constexpr index_t kLoadAheadBytes = index_t{512} << 10;
constexpr index_t kLoadAheadLines = 4;

// --- maxRow -------------------------------------------------------------------

// maxRow's one block of rows in registers, with 64-byte vectors: the 32
// registers hold twice the vectors of the blocks of a taller matrix.
constexpr int kOneBlockLineVectors = 16;
// maxRow's blocks in registers of fewer columns than this go a vector of
// rows at a time across all of them, with 64-byte vectors: the L1 cache's
// ways, as a vector across columns a multiple of 4 KiB apart puts a line
// of each into one set.
constexpr index_t kAcrossBelowColumns = 12;

// A single column is copied by a sweep below this size, by memcpy above.
constexpr index_t kSweptCopyBytes = index_t{32} << 10;
// Blocks of rows in registers: from kRegisterColumns columns up to
// kRegisterBytes; columns of mid rows only up to kRegisterMidBytes; not more
// than kPagedColumns columns a multiple of kAliasBytes apart with fewer
// than kPagedRowsBelow rows.
constexpr index_t kRegisterColumns = 8;
constexpr index_t kRegisterBytes = index_t{8} << 20;
constexpr index_t kRegisterMidBytes = index_t{1} << 20;
constexpr index_t kPagedColumns = 8;
constexpr index_t kPagedRowsBelow = 4096;
// Columns of more than kMidRowsAbove and fewer than kMidRowsBelow rows.
constexpr index_t kMidRowsAbove = 128;
constexpr index_t kMidRowsBelow = 2048;
// From this many columns the passes take long blocks and prefetch.
constexpr index_t kManyColumns = 8;
// Rows per block of the passes over fewer columns.
constexpr index_t kFewColumnsBlockRows = 256;
// Columns per pass, except over mid rows (kColumnGroup).
constexpr index_t kPassColumns = 8;
// One column a pass, the loop's order, only past this size.
constexpr index_t kPastL2Bytes = index_t{1} << 20;

// --- lassoC -------------------------------------------------------------------

// Groups of up to this many coefficients may go in one sweep.
constexpr int kNarrowGroup = 8;
// Lines the one sweep keeps in flight from memory over all its runs.
constexpr index_t kNarrowInFlightLines = 48;
// In cache, the one sweep goes down where betaNew lies up to this far above beta.
constexpr index_t kNarrowAheadBytes = 640;
// Groups per block of the two passes for crowded groups of 8.
constexpr index_t kTwoPassBlock = 1024;
// Lines of one step that may meet in one L1 set before two passes pay.
constexpr index_t kCrowdedLines = 14;
// Groups per block of the blocked passes, at most, and the bytes of
// coefficients a block holds at most.
constexpr index_t kGroupBlock = 128;
constexpr index_t kGroupBlockBytes = index_t{256} << 10;
// Columns of the next block prefetched while a block finishes.
constexpr index_t kPrefetchNextColumns = 16;
// Streamed one sweep: at most kStepLines lines written a step, kStraddling
// of the columns across two lines, no column's stores within
// kColumnsApartBytes of another's loads.
constexpr index_t kStepLines = 9;
constexpr index_t kStraddling = 3;
constexpr index_t kColumnsApartBytes = 256;
// In cache, the blocked passes go down where betaNew lies up to this far above beta.
constexpr index_t kStoresAheadBytes = 248;

// --- yseqlogconstructor --------------------------------------------------------

// Rows per block.
constexpr index_t kSeqBlock = 16384;

}  // namespace nalt

#endif
