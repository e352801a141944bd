// A shape for each traversal of the row routines, named by its path as the
// library as built takes it on a CPU with AVX-512 and 32 MiB of last-level
// cache (the test builds take their own ways through the same shapes), with
// the line nalt_which_path prints for it there ("took: ...", a separate
// output at the matrix's place modulo 4 KiB).  RowCum.EveryPath and
// MaxRow.EveryPath check each shape's results on every library (lassoC's
// and yseqlogconstructor's shapes here are the tool's alone);
// WhichPath.NamesTheTablesPaths checks that the tool takes the path the
// name says, so that the names and the choices cannot drift apart.
#ifndef NALT_TEST_PATH_CASES_H
#define NALT_TEST_PATH_CASES_H

#include <cstdint>

namespace nalt_test {

struct PathCase {
  const char* path;
  std::int32_t nRow, nCol;
  const char* took;  // store policy: traversal, choices within it; block sizes
};

namespace paths {
constexpr std::int32_t kMiB = 1 << 20;

// rowCumsum and rowCumprod alike.
inline const PathCase kRowCum[] = {
    {"one column, from the entry", 1000, 1,
     "Cached: cum_few_columns<1>, from the entry"},
    {"narrow rows, a double each, from the entry", 5, 300,
     "Cached: cum_narrow<5>, from the entry"},
    {"narrow rows in vectors, from the entry", 16, 100,
     "Cached: cum_narrow<16>, from the entry"},
    {"two columns", 5000, 2,
     "Cached: cum_few_columns<2>"},
    {"narrow rows past 8 MiB, ordinary stores", 8, 12 * kMiB / 8 / 8,
     "CachedFromMemory: cum_narrow<8>"},
    {"narrow rows past the cache, streamed", 4, 36 * kMiB / 8 / 4,
     "Streamed: cum_narrow<4>"},
    {"blocks in registers", 100, 20,
     "Cached: cum_in_registers; rows a block at most 64"},
    {"blocks in registers, input and output within the L1 cache", 300, 10,
     "Cached: cum_in_registers; rows a block at most 64"},
    {"four columns at once, more rows than a block", 128, 4,
     "Cached: cum_few_columns<4>"},
    {"one block past the cache, streamed from registers", 33, 40 * kMiB / 8 / 33,
     "Streamed: cum_rows_streamed"},
    {"one block of an odd count past the cache, ordinary stores", 57, 40 * kMiB / 8 / 57,
     "Streamed: cum_in_registers, ordinary stores; rows a block at most 64"},
    {"three columns at once", 3000, 3,
     "Cached: cum_few_columns<3>"},
    // streamed in the test builds: each column's stores take its own alignment
    {"three columns at once, an odd row count", 3001, 3,
     "Cached: cum_few_columns<3>"},
    {"storage order, whole columns", 500, 100,
     "Cached: cum_storage_order, whole columns"},
    {"storage order, whole columns at every vector alignment", 501, 100,
     "Cached: cum_storage_order, whole columns"},
    {"storage order, blocks of rows", 2049, 24,
     "Cached: cum_storage_order, blocks of rows; rows a block 1032"},
    {"storage order, whole columns of rows a multiple of 8 within half the L2 cache", 4096, 8,
     "Cached: cum_storage_order, whole columns, columns in pairs"},
    {"storage order, columns in pairs", 65536, 12,
     "CachedFromMemory: cum_storage_order, whole columns, columns in pairs, loading ahead"},
    {"storage order, loading ahead", 512, 1024,
     "CachedFromMemory: cum_storage_order, whole columns, loading ahead"},
    {"blocked, groups of four columns, streamed in one block of rows", 3500, 40 * kMiB / 8 / 3500,
     "Streamed: cum_blocked; rows a block 3584; columns a pass 4"},
    {"blocked, streamed in blocks of rows of about equal size", 5000, 40 * kMiB / 8 / 5000,
     "Streamed: cum_blocked; rows a block 1792; columns a pass 4"},
    // the block count rounds up: one block of 4095 rows overruns the running values' area
    {"blocked, streamed in two blocks of rows, one row short of two blocks", 4095, 40 * kMiB / 8 / 4095,
     "Streamed: cum_blocked; rows a block 2048; columns a pass 1"},
    {"blocked, few columns in blocks of rows of about equal size, streamed and in place", 600001, 9,
     "Streamed: cum_blocked; rows a block 2048; columns a pass 1"},
};

inline const PathCase kMaxRow[] = {
    {"one column shorter than a vector, from the entry", 5, 1,
     "Cached: copied in the entry"},
    {"one column, a sweep", 1001, 1,
     "Cached: max_one_column, from the entry, column 0 by a sweep"},
    {"one column, memcpy", 8192, 1,
     "Cached: max_one_column, from the entry, column 0 by memcpy"},
    {"one column past 8 MiB, memcpy", 9 * kMiB / 8, 1,
     "CachedFromMemory: max_one_column, column 0 by memcpy"},
    {"one column past the cache, streamed", 17 * kMiB / 8, 1,
     "Streamed: max_one_column, column 0 by a sweep"},
    {"narrow rows, one chain per row (fewer than two steps of the accumulators)", 8, 7,
     "Cached: max_narrow<8>, from the entry, one chain per row"},
    {"narrow rows, accumulators from two steps", 8, 8,
     "Cached: max_narrow<8>, from the entry, accumulators (4), stored as folded"},
    {"narrow rows not dividing the lanes, one chain per row (fewer than four steps)", 5, 20,
     "Cached: max_narrow<5>, from the entry, one chain per row"},
    {"narrow rows, accumulators", 3, 2000,
     "Cached: max_narrow<3>, from the entry, accumulators (6)"},
    {"one block of up to 16 vectors", 100, 50,
     "Cached: max_in_registers, one block; rows a block 100"},
    {"one block of 16 vectors past the L1 cache", 128, 64,
     "Cached: max_in_registers, one block; rows a block 128"},
    {"blocks in registers within the L1 cache", 200, 20,
     "Cached: max_in_registers; rows a block at most 64"},
    {"blocks in registers past the L2 cache", 4000, 40,
     "CachedFromMemory: max_in_registers; rows a block at most 64"},
    {"a vector of rows across 8 to 11 columns within the L1 cache (64-byte vectors)", 501, 9,
     "Cached: max_in_registers, across the columns (max_across)"},
    {"a vector of rows across 8 to 11 columns past the L1 cache (64-byte vectors)", 4001, 11,
     "Cached: max_in_registers, across the columns (max_across)"},
    {"storage order just past the L1 cache (64-byte vectors)", 136, 60,
     "Cached: max_storage_order, column 0 by a sweep"},
    {"storage order in the L2 cache (64-byte vectors)", 1001, 20,
     "Cached: max_storage_order, column 0 by a sweep"},
    {"page-multiple columns, passes of four (storage order with 64-byte vectors)", 512, 64,
     "Cached: max_storage_order, column 0 by a sweep"},
    {"mid rows past the L2 cache (storage order with 64-byte vectors, else one column a pass)", 300, 600,
     "CachedFromMemory: max_storage_order, column 0 by a sweep"},
    {"mid rows past 8 MiB, one column a pass", 300, 4000,
     "CachedFromMemory: max_blocked<1>; rows a block 3584"},
    {"mid rows past half the cache, passes of four", 1500, 18 * kMiB / 8 / 1500,
     "CachedFromMemory: max_blocked<4>; rows a block 3584"},
    {"passes of eight", 4096, 512,
     "CachedFromMemory: max_blocked<8>; rows a block 3584"},
    // blocks of kFewColumnsBlockRows rows, within the stack array of kBlockRows
    {"passes of eight over fewer than eight columns, in short blocks of rows", 5000, 5,
     "Cached: max_blocked<8>; rows a block 256"},
};
// lassoC: ROWS groups of COLS coefficients (1: the lasso), in cache; no
// results checked here (lasso_test.cpp's shapes do that).
inline const PathCase kLassoC[] = {
    {"scalar, fewer than a vector", 7, 1, "Cached: one at a time in the entry"},
    {"scalar, otherwise", 28, 1, "Cached: soft, last positions in an overlapping vector"},
    {"groups of 8, more than 14 lines in one L1 set", 512, 8, "Cached: narrow_two_passes<8>"},
    {"groups of 2 to 8, columns spread", 1000, 3, "Cached: group_narrow<3>"},
    {"fewer groups than a vector", 6, 50, "Cached: group_few<6>"},
    {"otherwise, in blocks", 2000, 30, "Cached: group_blocked; groups a block 128"},
};

// yseqlogconstructor: ROWS observations of COLS categories.
inline const PathCase kSeqRatio[] = {
    {"fewer rows than a vector", 7, 4, "Cached: seq_few_rows"},
    {"otherwise, in blocks", 5000, 5, "Cached: seq_blocked; rows a block 5000"},
};
}  // namespace paths

}  // namespace nalt_test

#endif
