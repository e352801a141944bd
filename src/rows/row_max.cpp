#include <algorithm>
#include <cstring>
#include <type_traits>

#include "sweep.h"

namespace nalt {
namespace NALT_TARGET {
namespace {

using namespace simd;

// R rows, R known at compile time: the matrix is one contiguous run, walked
// in storage order with the R maxima in registers, as vectors when R is a
// multiple of the vector width (each lane then always holding the same
// row), else a double each.  rowMax is written last, so it may be mat.
template <int R>
void max_narrow(const double* mat, index_t nCol, double* rowMax) {
  using Lanes = std::conditional_t<R % kLanes == 0, Vec, One>;
  constexpr index_t kWidth = R % kLanes == 0 ? kLanes : 1;
  constexpr index_t kParts = R / kWidth;
  decltype(load(Lanes{}, mat)) m[kParts];
  for (index_t i = 0; i < kParts; ++i) m[i] = load(Lanes{}, mat + i * kWidth);
  for (index_t j = 1; j < nCol; ++j) {
    mat += R;
    for (index_t i = 0; i < kParts; ++i) m[i] = max_gt(load(Lanes{}, mat + i * kWidth), m[i]);
  }
  for (index_t i = 0; i < kParts; ++i) store(rowMax + i * kWidth, m[i]);
}

// Rows in blocks of kRegisterRows, each block's maxima in registers while
// all its columns go by, a run of the block's rows from each, nRow apart:
// the matrix is read once, and nothing else is loaded or stored until the
// maxima.  A matrix of one block is read front to back as one stream;
// otherwise each block reads runs of kRegisterRows doubles, too short for
// the hardware prefetcher from memory, and too short from any cache with
// vectors of 16 bytes.  So from two blocks on only matrices in cache go so,
// of at least kRegisterColumns columns (with fewer the passes below take
// one or two passes, each column a long stream of its own), with vectors
// of at least 32 bytes.  (Measured on Zen 5 with AVX-512 against the loop:
// 20 to 50 rows 1.6 to 4.7 times as fast where the passes below were 1.2
// to 1.65; 200 to 1500 rows of 1 to 8 MiB 1.01 to 1.66 where they were
// 0.96 to 1.44; 2500 to 16000 rows of 16 to 500 columns 1.3 to 1.84
// against 1.18 to 1.6; from 16 MiB on the passes faster.  In the size
// sweep, 8 columns of 64 KiB to 4 MiB, medians of five and eight runs:
// 1.13 to 1.65 in the blocks, 0.92 to 1.4 in the passes.  Against the
// passes, 5 to 15 columns of 250 to 131072 rows went 0.7 to 1.7 times as
// fast in runs an hour apart, 8 columns most often ahead, 5 columns of
// 5000 rows behind in three runs of four.  With AVX2, 30 to 4000 rows in cache 1.08 to 2.0
// against 0.91 to 1.64; with SSE2, 0.7 to 0.8 of the passes' speed.)
// Columns of mid_columns() rows go so only up to the size of an L2 cache:
// past it, on a busier machine, 141 to 1500 rows of 1.5 to 6 MiB ran at
// 0.81 to 0.96 of the loop's speed (and at 0.9 to 1.24 in other runs), the
// loop's own order at 0.97 to 1.17.
//
// Nor do more than kPagedColumns columns of more than 128 rows and fewer
// than kPagedRowsBelow a multiple of kPageBytes apart: then every block's
// runs from all the columns fall into the same few sets of the L1 cache
// (its set index repeats every 4 KiB), whose ways hold the runs of a few
// columns only.  (Measured on Zen 5, calls in batches, against the loop:
// 512 x 64 0.79 of its speed in the blocks and 1.0 in the passes;
// with the output at the input's page offset 512 x 64, 1024 x 64 and
// 1536 x 43 1.2 to 1.4 in the blocks, 1.55 to 1.8 in the passes; 2048 to
// 3584 rows of 256 KiB to 8 MiB 0.91 to 1.28 in the blocks, 0.99 to 1.41 in
// the passes; 4096 and 6144 rows 1.23 to 1.38 in the blocks, 1.21 to 1.35
// in the passes.  With AVX2, 512 to 1536 rows of 256 KiB to 1 MiB, 0.89 to
// 1.12 in the blocks and 1.03 to 1.17 in the passes.  Of 8 columns, 512
// rows 2.3 to 2.7 in the blocks, 1024 rows 1.26 to 1.33 in the blocks and
// 1.15 to 1.23 in the passes; 1024 x 9 0.93 in the blocks, 0.99 in the
// passes.)
constexpr index_t kRegisterColumns = 8;
constexpr index_t kPagedColumns = 8;
constexpr index_t kRegisterBytes = index_t{8} << 20;
constexpr index_t kRegisterMidBytes = index_t{1} << 20;
constexpr index_t kPageBytes = 4096;
constexpr index_t kPagedRowsBelow = 4096;

inline bool mid_columns(index_t nRow) { return nRow > 128 && nRow < 2048; }
inline bool paged_columns(index_t nRow) {
  return nRow > 128 && nRow < kPagedRowsBelow && nRow * index_t{sizeof(double)} % kPageBytes == 0;
}

// Whether a matrix of more than one block goes in blocks in registers.
inline bool blocks_in_registers(index_t nRow, index_t nCol) {
  const index_t bytes = nRow * nCol * index_t{sizeof(double)};
  if (paged_columns(nRow) && nCol > kPagedColumns) return false;
  if (mid_columns(nRow) && bytes > kRegisterMidBytes) return false;
  return kLanes >= 4 && nCol >= kRegisterColumns && bytes <= kRegisterBytes;
}

// The maxima of the n rows at mat over nCol columns nRow apart, in V
// vectors placed by vector_at(), the last one over rows of the block
// before where n is less than kLanes.  A maximum taken again is the same,
// so those rows come out as they were, also when rowMax is mat and the
// block before has written them already.
template <int V>
NALT_INLINE void max_rows(const double* mat, index_t nRow, index_t nCol, index_t n, double* rowMax) {
  vd m[V];
  for (int v = 0; v < V; ++v) m[v] = load(Vec{}, mat + vector_at<V>(v, n));
  for (index_t j = 1; j < nCol; ++j) {
    mat += nRow;
    for (int v = 0; v < V; ++v) m[v] = max_gt(load(Vec{}, mat + vector_at<V>(v, n)), m[v]);
  }
  for (int v = 0; v < V; ++v) store(rowMax + vector_at<V>(v, n), m[v]);
}

// Every block writes its rows of rowMax after reading all its columns, so
// rowMax may be mat.  nRow is at least kLanes.
void max_in_registers(const double* mat, index_t nRow, index_t nCol, double* rowMax) {
  for (index_t r0 = 0; r0 < nRow; r0 += kRegisterRows) {
    const index_t n = std::min(kRegisterRows, nRow - r0);
    with_register_vectors(
        n, [&](auto vectors) { max_rows<decltype(vectors)::value>(mat + r0, nRow, nCol, n, rowMax + r0); });
  }
}

// From this many columns on, the blocks are long (see block_rows()), as
// these passes only read, and their runs are prefetched.  (Measured on
// Zen 5: 8 columns of 4 to 256 MiB and 12 of 256 MiB ran 1.1 to 1.4 times
// as fast as in blocks of 256 rows, in cache within noise; rowCumsum's
// passes over 8 and 12 columns went a third slower so, and 2 columns of
// maxRow a fifth.  Fewer columns, each a long stream of its own, ran 1.05
// to 1.35 times as fast without the prefetches: 2 to 6 columns of 1 to
// 256 MiB.)
constexpr index_t kManyColumns = 8;

// The rows [r0, r0 + n) of columns [j, j + C): their maxima, starting from
// those at init, go to dst by Put.  A maximum taken again over the same
// columns is the same, NaNs and signed zeros included, so in passes of
// several columns the last rows go in an overlapping vector (see sweep());
// when dst is init, as when rowMax is mat, they start from maxima already
// taken.  Passes of one column take them one at a time: there each pass's
// overlapping vector reloads maxima that the vector before it stored in
// part, and the passes wait on each other.  (Measured on Zen 5, 165 x 13134
// and 37 x 100000: 0.74 and 0.82 of the loop's speed with the overlapping
// vector, 1.15 and 0.99 without.)
template <index_t C, class Store, class Put>
NALT_INLINE void max_columns(const double* mat, index_t nRow, index_t nCol, index_t r0, index_t n, index_t j,
                             const double* init, double* dst) {
  const double* x = mat + (r0 + j * nRow);
  auto step = [&](auto lanes, index_t k) {
    auto a = load(lanes, init + k);
    for (index_t c = 0; c < C; ++c) a = max_gt(load(lanes, x + c * nRow + k), a);
    Put::put(dst + k, a);
  };
  // A matrix of one block is one contiguous run, read front to back pass
  // after pass, which the hardware prefetcher follows: prefetching the next
  // pass's runs as well made the passes up to a third slower.  (Measured on
  // Zen 5 against the loop, in turn, 64 to 1000 rows of 1 to 16 MiB: 0.95
  // to 1.1 of its speed without, 0.68 to 1.05 with, the most lost when the
  // machine was busiest.)
  constexpr bool kRepeat = C != 1;
  if (nCol < kManyColumns || n == nRow) return sweep<Cached, false, kRepeat>(n, step);
  // A pass of no columns (j is 1) copies column 0: the runs after it start at column 1.
  with_runs_after<(C > 0 ? C : 1)>(mat, nRow, nCol, r0, n, C > 0 ? j : j - 1, [&](auto... ahead) {
    sweep<Reads<Store>, false, kRepeat>(n, step, ahead...);
  });
}

// Columns per pass: eight, which halves the passes and the loads and stores
// of the running maxima, except over columns of mid_columns() rows, where
// four ran faster.  (Measured on Zen 5 against four, in cache and in the
// last-level cache: 32 to 128 rows of 1024 columns 1.1 to 1.6 times as
// fast, 2048 to 65536 rows of 8 to 1024 columns 1.03 to 1.1; 256 to 1536
// rows 0.9 to 0.96; from memory level.)
constexpr index_t kPassColumns = 8;

// Copies the run [from, from + n) to `to`, which it does not overlap, with
// the stores of Store.  Ordinary stores take the last few positions in one
// vector over positions already copied.  (A run shorter than a vector in
// one masked load and store under AVX-512, measured on Zen 5 on 1 to 7
// rows: 3.5 ns where a double at a time took 3.1 to 5.0, but 4.6 against
// 2.8 to 3.2 where input and output shared a cache line, as small arrays
// side by side do: the masked load waited for the last call's masked
// store.)
template <class Store>
void copy_run(const double* from, index_t n, double* to) {
  with_puts<Store>(address_bits(to), [&](auto put) {
    sweep<Store, false, !Store::kStreams>(
        n, [&](auto lanes, index_t k) { decltype(put)::put(to + k, load(lanes, from + k)); });
  });
}

// Rows in blocks, a pass per G columns over each: the first pass starts
// from column 0 and takes the columns that the rest leave over, the last
// writes rowMax, and the maxima wait in a stack array in between.
template <index_t G, class Store>
void max_blocked(const double* mat, index_t nRow, index_t nCol, double* rowMax) {
  alignas(64) double m[kBlockRows];
  const index_t perBlock = block_rows(nCol, kManyColumns);
  // The first pass takes nCol - 1 modulo H columns, H at most four, and
  // passes of G > H columns start after one of H where the count calls for
  // it: so the passes come in no more sizes than those of four columns.
  constexpr index_t H = G < kColumnGroup ? G : kColumnGroup;
  const index_t head = 1 + (nCol - 1) % H;
  for (index_t r0 = 0; r0 < nRow; r0 += perBlock) {
    const index_t n = std::min(perBlock, nRow - r0);
    // rowMax may be mat: its positions in this block are column 0 of the
    // block's rows, which the first pass reads before the last one writes.
    const double* first = mat + r0;
    double* o = rowMax + r0;
    // The columns [j, j + C), starting from the maxima at init: to the stack
    // array, or the last ones to rowMax.  Under streaming stores the last
    // ones go to the stack array too and are then streamed to rowMax in a
    // pass of their own: that costs little, and it keeps the code for the
    // passes from doubling with the store policies.
    auto pass = [&](auto columns, index_t j, const double* init, bool last) {
      constexpr index_t C = decltype(columns)::value;
      if constexpr (!Store::kStreams) {
        max_columns<C, Store, Store>(mat, nRow, nCol, r0, n, j, init, last ? o : m);
      } else {
        max_columns<C, Store, Cached>(mat, nRow, nCol, r0, n, j, init, m);
        if (last) copy_run<Store>(m, n, o);
      }
    };
    with_constant<H>(head, [&](auto columns) {
      pass(std::integral_constant<index_t, decltype(columns)::value - 1>{}, 1, first, head == nCol);
    });
    index_t j = head;
    if constexpr (G > H)
      if ((nCol - j) % G != 0) {
        pass(std::integral_constant<index_t, H>{}, j, m, j + H == nCol);
        j += H;
      }
    for (; j < nCol; j += G) pass(std::integral_constant<index_t, G>{}, j, m, j + G == nCol);
  }
}

// Whether the passes take one column each, as the loop over the columns
// does, over a matrix of one block that the blocks in registers leave to
// them: from the size at which that ran level with the loop and the passes
// of several columns fell behind, by the length of the columns:
//
//   rows          passes     one column a pass
//   up to 128     of eight   from half the last-level cache
//   129 to 1023   of four    past the L2 cache (kPastL2Bytes)
//   1024 to 2047  of four    past the L2 cache, up to half the last-level cache
//   2048 on       of eight   never
//
// One column a pass reads the matrix as one stream, which in the last-level
// cache reads at the cache's limit, and from memory keeps up with the loop.
// (Measured on Zen 5, 1 MiB of L2 and 32 MiB of L3, against the loop in
// turn.  Up to 128 rows: 8 to 16 MiB, eight 1.11 to 1.15 of its speed and
// one 0.87 to 0.96; past half the L3, one 0.99 to 1.17 and four 0.73 to
// 0.97.  129 to 512 rows, 2 to 8 MiB: four 0.90 to 1.06, one 0.97 to 1.07;
// 8 to 16 MiB, four 0.82 to 0.98 and one 0.95 to 1.0.  513 to 2047 rows,
// 2 to 16 MiB: one 0.98 to 1.02, four 0.89 to 1.0; below 2 MiB four 1.0 to
// 1.17, but on a busier machine 141 to 1500 rows of 1.5 to 2 MiB four 0.94
// to 0.98 and one 0.97 to 1.11.  1024 to 3000 rows past half the L3: four
// faster.)
constexpr index_t kPastL2Bytes = index_t{1} << 20;

inline bool loop_order(index_t nRow, index_t nCol) {
  const index_t bytes = nRow * nCol * index_t{sizeof(double)};
  if (nRow > block_rows(nCol, kManyColumns) || bytes < kPastL2Bytes) return false;
  const index_t cache = last_level_cache_bytes();
  if (!mid_columns(nRow)) return nRow < kShortRun && 2 * bytes >= cache;
  return nRow < kShortRun || 2 * bytes < cache;
}

// One column is its own maxima, copied: up to kSweptCopyBytes by a sweep,
// in cache above that by the C library's copy, past the cache with
// streaming stores.  (Measured on Zen 5 against the loop: 4 to 27 KiB,
// memcpy 0.7 to 0.9 of its speed, the sweep 1.0 to 1.1; 32 KiB to 2 MiB,
// memcpy 1.03 to 1.33 and the sweep 1.0 to 1.05; 32 and 256 MiB, streamed
// 1.27 and 1.46, memcpy 0.96 and 0.98.  The passes, through the stack
// array, ran at 0.88 to 0.96 and 0.55.)
constexpr index_t kSweptCopyBytes = index_t{32} << 10;

template <class Store>
void max_one_column(const double* mat, index_t nRow, double* rowMax) {
  if (rowMax == mat) return;
  if (Store::kStreams || nRow * index_t{sizeof(double)} < kSweptCopyBytes)
    copy_run<Store>(mat, nRow, rowMax);
  else
    std::memcpy(rowMax, mat, static_cast<std::size_t>(nRow) * sizeof(double));
}

// The traversal for the matrix and its store policy, out of line (see
// row_max()); the policy's lambda inlined, which GCC left out of line here
// at a cost of 2 to 3 ns a call on 3 x 3 to 9 x 3.
__attribute__((noinline)) void max_chosen(const double* mat, index_t nRow, index_t nCol, double* rowMax) {
  with_stores(
      nRow * nCol * index_t{sizeof(double)}, nRow * index_t{sizeof(double)},
      rowMax == mat, [&](auto store) __attribute__((always_inline)) {
        using Store = decltype(store);
        if (nCol == 1) return max_one_column<Store>(mat, nRow, rowMax);
        // Maxima of one block, kRegisterRows doubles at most, never stream.
        if (nRow <= kRegisterRows || (!Store::kStreams && blocks_in_registers(nRow, nCol)))
          return max_in_registers(mat, nRow, nCol, rowMax);
        // Streamed (millions of rows), the passes go in fours: one set of
        // passes fewer in the library for a rare case.
        if constexpr (!Store::kStreams) {
          if (loop_order(nRow, nCol)) return max_blocked<1, Store>(mat, nRow, nCol, rowMax);
          if (!mid_columns(nRow)) return max_blocked<kPassColumns, Store>(mat, nRow, nCol, rowMax);
        }
        max_blocked<kColumnGroup, Store>(mat, nRow, nCol, rowMax);
      });
}

// Out of line, so that row_max() reaches it by a jump, with no frame.
__attribute__((noinline)) void max_narrow_rows(const double* mat, index_t nRow, index_t nCol,
                                               double* rowMax) {
  with_narrow_rows(nRow, [&](auto rows) { max_narrow<decltype(rows)::value>(mat, nCol, rowMax); });
}

}  // namespace

// The shapes whose work costs less than choosing a store policy and a
// traversal go first, ahead of that choice and its saving of registers.
// Each test asks the size alone (never_streams(), no call for the cache
// size), so that this entry needs no frame:
// - one column of fewer rows than a vector, copied right here;
// - one column that stays in cache, copied by max_one_column();
// - narrow rows, whose maxima (64 doubles at most) never stream.
// (Measured on Zen 5 against the loop built as a shared library: one
// column of 1 to 7 rows 0.59 to 1.08 of its time, 0.73 to 1.39 with the
// cache query's frame; 9 to 40 rows 0.85 to 1.10, 0.65 to 0.87 with it,
// and 0.89 to 1.05 with that frame kept for them alone.  1 x 2 to 16 x 3
// 0.38 to 0.92, 0.52 to 1.2 behind the choice.)
void row_max(const double* mat, index_t nRow, index_t nCol, double* rowMax) {
  if (nCol == 1 && nRow < kLanes) {
    for (index_t i = 0; i < nRow; ++i) rowMax[i] = mat[i];
    return;
  }
  if (nCol == 1 && never_streams(nRow * index_t{sizeof(double)}))
    return max_one_column<Cached>(mat, nRow, rowMax);
  if (narrow_rows(nRow)) return max_narrow_rows(mat, nRow, nCol, rowMax);
  max_chosen(mat, nRow, nCol, rowMax);
}

}  // namespace NALT_TARGET
}  // namespace nalt
