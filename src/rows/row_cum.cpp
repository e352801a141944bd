#include <algorithm>
#include <type_traits>

#include "sweep.h"

namespace nalt {
namespace NALT_TARGET {
NALT_TARGET_BEGIN
namespace {

using namespace simd;

// The running sum starts at +0, so a row starting with -0 gives +0.
struct Sum {
  static constexpr double kStart = 0.0;
  template <class T>
  static NALT_INLINE T step(T acc, T x) {
    return add(acc, x);
  }
};

struct Product {
  static constexpr double kStart = 1.0;
  template <class T>
  static NALT_INLINE T step(T acc, T x) {
    return mul(acc, x);
  }
};

// R rows, R known at compile time.  The matrix is then one contiguous run,
// walked column by column in storage order with the R running values in
// registers: vectors when R is a multiple of the vector width, each lane
// then always holding the same row, else one double each.
template <int R, class Op, class Store>
void cum_narrow(const double* mat, index_t nCol, double* out) {
  if constexpr (R % kLanes == 0) {
    // Every column then starts at the alignment of out.  The walk keeps its
    // pointers in locals: vector stores may alias anything, so pointers
    // reached through the lambda's captures would be loaded again after
    // every store.  The lambda is inlined, which GCC does not do by itself.
    with_puts<Store>(
        address_bits(out), [&](auto put) __attribute__((always_inline)) {
          constexpr int kVectors = R / kLanes;
          vd acc[kVectors];
          for (vd& a : acc) a = splat(Vec{}, Op::kStart);
          const double* x = mat;
          double* o = out;
          for (index_t j = nCol; j > 0; --j, x += R, o += R)
            for (int v = 0; v < kVectors; ++v) {
              acc[v] = Op::step(acc[v], load(Vec{}, x + v * kLanes));
              decltype(put)::put(o + v * kLanes, acc[v]);
            }
        });
  } else {
    double acc[R];
    for (double& a : acc) a = Op::kStart;
    for (index_t j = 0; j < nCol; ++j, mat += R, out += R)
      for (int t = 0; t < R; ++t) {
        acc[t] = Op::step(acc[t], mat[t]);
        Store::put(out + t, acc[t]);
      }
  }
}

// A column of the n rows at x, their running values in acc, to o: all
// loads before any store, so o may be x.  The last vector is stored by
// LastPut, the others by Put.
template <int V, class Op, class Put, class LastPut>
NALT_INLINE void cum_column(vd (&acc)[V], const double* x, index_t n, double* o) {
  vd v[V];
  for (int i = 0; i < V; ++i) v[i] = load(Vec{}, x + vector_at<V>(i, n));
  for (int i = 0; i < V; ++i) v[i] = acc[i] = Op::step(acc[i], v[i]);
  for (int i = 0; i + 1 < V; ++i) Put::put(o + vector_at<V>(i, n), v[i]);
  LastPut::put(o + vector_at<V>(V - 1, n), v[V - 1]);
}

// The n rows at mat, kLanes <= n <= kRegisterRows, of nCol columns nRow
// apart, their running values in V vectors placed by vector_at(), so out
// may be mat.  No running value goes through memory, and a matrix of one
// block, whatever its row count, is read as one stream and written as
// another.  Even-numbered columns store by Put, odd-numbered ones by
// OtherPut, each column's last vector by the other one's (see
// cum_rows_streamed()).
template <int V, class Op, class Put = Cached, class OtherPut = Put>
void cum_rows(const double* mat, index_t nRow, index_t nCol, index_t n, double* out) {
  vd acc[V];
  for (vd& a : acc) a = splat(Vec{}, Op::kStart);
  index_t j = nCol;
  // Columns in pairs only where their policies differ: in cache pairs are
  // slower than one column at a time.
  if constexpr (!std::is_same_v<Put, OtherPut>)
    for (; j >= 2; j -= 2, mat += 2 * nRow, out += 2 * nRow) {
      cum_column<V, Op, Put, OtherPut>(acc, mat, n, out);
      cum_column<V, Op, OtherPut, Put>(acc, mat + nRow, n, out + nRow);
    }
  for (; j > 0; --j, mat += nRow, out += nRow) cum_column<V, Op, Put, OtherPut>(acc, mat, n, out);
}

// A matrix of one block past the cache, in registers with streaming stores
// where its columns are of up to kStreamedRows rows, stream alike and keep
// the loads of the next column clear of the stores of the last (see
// columns_stream_alike() and loads_clear_of_stores()).  The columns of an
// odd row count lie in turn at two alignments modulo 16, and the last
// vector of each, n - kLanes rows in, at the other one.  Elsewhere such a
// matrix of an odd row count goes in registers with ordinary stores, and
// one of an even row count in streamed blocks.

inline bool streams_from_registers(const double* mat, const double* out, index_t nRow) {
  return nRow <= kStreamedRows && columns_stream_alike(static_cast<std::uintptr_t>(nRow) * sizeof(double)) &&
         loads_clear_of_stores(mat, out, nRow, 1);
}

template <class Op>
void cum_rows_streamed(const double* mat, index_t nRow, index_t nCol, double* out) {
  const auto stride = static_cast<std::uintptr_t>(nRow) * sizeof(double);
  with_column_puts<Streamed, 2>(out, stride, [&](auto put, auto oddPut) {
    with_register_vectors(nRow, [&](auto vectors) {
      cum_rows<decltype(vectors)::value, Op, decltype(put), decltype(oddPut)>(mat, nRow, nCol, nRow, out);
    });
  });
}

// Whether the rows go in blocks in registers: a matrix of one block, or of
// more than kFewColumns columns whose input and output together fit the L1
// cache.  Each block reads a part of every column, and past the L1 cache
// the lines between those parts come from the L2 cache again for the next
// block.  Up to kFewColumns columns each row goes through them all at once.

inline bool in_registers(index_t nRow, index_t nCol, index_t bytes) {
  return nRow <= kRegisterRows || (nCol > kFewColumns && 2 * bytes <= kL1Bytes);
}

// Rows in blocks of up to kRegisterRows, each walked by cum_rows(): the
// last block takes at least kLanes rows, from the block before it where
// fewer are left, so that no vector reaches into rows already written.
template <class Op>
void cum_in_registers(const double* mat, index_t nRow, index_t nCol, double* out) {
  NALT_TOOK("rows a block", "at most", kRegisterRows);
  for (index_t r0 = 0; r0 < nRow;) {
    index_t n = std::min(kRegisterRows, nRow - r0);
    if (nRow - r0 - n > 0 && nRow - r0 - n < kLanes) n -= kLanes;
    with_register_vectors(
        n, [&](auto vectors) { cum_rows<decltype(vectors)::value, Op>(mat + r0, nRow, nCol, n, out + r0); });
    r0 += n;
  }
}

// Position k of C columns nRow apart, from x to o, the rows' running
// values entering as a: returns them after the last column.  All loads
// come before the stores, so that a store to one column cannot hold up a
// load from the next at the same row (columns a multiple of 4 KiB apart
// agree in their low 12 address bits).  The odd-numbered columns store by
// OddPut.
template <index_t C, class Op, class Put, class OddPut = Put, class Lanes, class V>
NALT_INLINE V cum_across(Lanes lanes, const double* x, double* o, index_t nRow, index_t k, V a) {
  V v[C];
  for (index_t c = 0; c < C; ++c) v[c] = load(lanes, x + (c * nRow + k));
  for (index_t c = 0; c < C; ++c) v[c] = a = Op::step(a, v[c]);
  for (index_t c = 0; c < C; ++c) {
    if (c % 2 == 0)
      Put::put(o + (c * nRow + k), v[c]);
    else
      OddPut::put(o + (c * nRow + k), v[c]);
  }
  return a;
}

// Columns [j, j + C) of the rows [r0, r0 + n), whose running values wait
// in acc.  From memory the runs ahead are prefetched however long they are.
template <index_t C, class Op, class Store>
NALT_INLINE void cum_columns(const double* mat, index_t nRow, index_t nCol, double* out, double* acc,
                             index_t r0, index_t n, index_t j) {
  const double* x = mat + (r0 + j * nRow);
  double* o = out + (r0 + j * nRow);
  // With ordinary stores the columns' alignments do not matter, and
  // group_may_stream and pair_may_stream see to them for streaming ones.
  const auto stride = static_cast<std::uintptr_t>(nRow) * sizeof(double);
  with_column_puts<Store, C>(o, stride, [&](auto put, auto oddPut) {
    auto step = [&](auto lanes, index_t k) {
      store(acc + k,
            cum_across<C, Op, decltype(put), decltype(oddPut)>(lanes, x, o, nRow, k, load(lanes, acc + k)));
    };
    with_runs_after<C>(mat, nRow, nCol, r0, n, j,
                       [&](auto... ahead) { sweep<LongRuns<Store>>(n, step, ahead...); });
  });
}

// Rows per block of nRow rows in `blocks` blocks of about equal size: a
// multiple of step, the last shorter.
NALT_INLINE index_t equal_block_rows(index_t nRow, index_t blocks, index_t step) {
  return ((nRow + blocks - 1) / blocks + step - 1) / step * step;
}

// Rows per block: kBlockRows for a matrix of up to kBlockRows rows (one
// block, each column read as one run) and, with ordinary stores (in place
// past the cache), over kRunningManyColumns columns or more; else the
// fewest blocks of up to kRunningBlockRows rows, of about equal size: a
// multiple of kBlockStepRows (see place_running()), the last shorter.
NALT_INLINE index_t cum_block_rows(index_t nRow, index_t nCol, bool streams) {
  static_assert(kRunningBlockRows <= kBlockRows && kRunningBlockRows % kBlockStepRows == 0);
  if (nRow <= kBlockRows || (!streams && nCol >= kRunningManyColumns)) return kBlockRows;
  return equal_block_rows(nRow, (nRow + kRunningBlockRows - 1) / kRunningBlockRows, kBlockStepRows);
}

template <class Op, class Store>
void cum_blocked(const double* mat, index_t nRow, index_t nCol, double* out) {
  alignas(64) double area[kRunningArea];
  // Columns per pass over the running values: under streaming stores,
  // pairs where groups of four may not go (each pass stores the running
  // values again, and those stores queue behind the streamed ones).
  const int group = !Store::kStreams || group_may_stream(mat, out, nRow) ? kColumnGroup
                    : pair_may_stream(mat, out, nRow)                    ? 2
                                                                         : 1;
  const index_t perBlock = cum_block_rows(nRow, nCol, Store::kStreams);
  NALT_TOOK("rows a block", "", perBlock);
  NALT_TOOK("columns a pass", "", group);
  double* acc = place_running(area, out, perBlock);
  for (index_t r0 = 0; r0 < nRow; r0 += perBlock) {
    const index_t n = std::min(perBlock, nRow - r0);
    std::fill(acc, acc + n, Op::kStart);
    index_t j = 0;
    if (group == kColumnGroup)
      for (; j + kColumnGroup <= nCol; j += kColumnGroup)
        cum_columns<kColumnGroup, Op, Store>(mat, nRow, nCol, out, acc, r0, n, j);
    if (group >= 2)
      for (; j + 2 <= nCol; j += 2) cum_columns<2, Op, Store>(mat, nRow, nCol, out, acc, r0, n, j);
    for (; j < nCol; ++j) cum_columns<1, Op, Store>(mat, nRow, nCol, out, acc, r0, n, j);
  }
}

// Up to kFewColumns columns each row goes through all of them at once, its
// running value in a register, and the sweep walks all the rows: C input
// and C output columns side by side, long streams that the hardware
// prefetcher follows, and no running values to keep in memory.  (With more
// columns a stride of a multiple of 4 KiB would put more streams into one
// set of the L1 cache than it has ways.)  A single column is its own
// running values, start op x, which taken again give the same: with
// ordinary stores its last few rows go in one vector over rows done.

template <index_t C, class Op, class Store>
void cum_few_columns(const double* mat, index_t nRow, double* out) {
  // Every column starts at the alignment that out and the stride share.
  with_puts<Store>(address_bits(out) | static_cast<std::uintptr_t>(nRow) * sizeof(double), [&](auto put) {
    sweep<Cached, false, C == 1 && !Store::kStreams>(nRow, [&](auto lanes, index_t k) {
      cum_across<C, Op, decltype(put)>(lanes, mat, out, nRow, k, splat(lanes, Op::kStart));
    });
  });
}

// Storage order, each column's running values read back from the column
// before it: for a matrix in cache, where that column is still there, the
// loads cost less than the blocked traversal's bookkeeping.  out may be
// mat: a position is read before it is written.
//
// - From kRowBlocksColumns columns (with 64-byte vectors also fewer
//   columns of a multiple of 8 rows), over kRowBlocksAboveBytes and up to
//   kRowBlocksBytes, the columns go a block of kStorageBlockRows rows or
//   more at a time, so that the part read back is still in the L1 cache.
// - Whole columns of kPairedColumnBytes or more go in pairs, which read the
//   column before once for two.
// - With vectors of a line, from kLoadAheadBytes, where the matrix comes
//   from the last-level cache, each line of a column is also loaded
//   kLoadAheadLines further on, one double, to no use but the load: the
//   load keeps the L2 cache's requests going (a prefetch instruction
//   there does not).
constexpr index_t kLoadAhead = kLoadAheadLines * kLine;

template <class Op>
void cum_storage_order(const double* mat, index_t nRow, index_t nCol, index_t bytes, double* out) {
  // Blocks of equal size, at least kStorageBlockRows rows, a multiple of
  // the vector width but for the last.
  const bool aligned = kLanes >= 8 && nRow % kLanes == 0;
  const bool inBlocks = kLanes >= 4 && (nCol >= kRowBlocksColumns || aligned) &&
                        bytes > kRowBlocksAboveBytes && bytes <= kRowBlocksBytes;
  const index_t blocks = inBlocks ? std::max(index_t{1}, nRow / kStorageBlockRows) : 1;
  const index_t perBlock = equal_block_rows(nRow, blocks, kLanes);
  const bool loadsAhead = kLanes == kLine && bytes >= kLoadAheadBytes;
  NALT_TOOK("within", perBlock < nRow ? "blocks of rows" : "whole columns");
  NALT_TOOK("rows a block", "", perBlock < nRow ? perBlock : -1);
  NALT_TOOK("within", std::min(perBlock, nRow) * index_t{sizeof(double)} >= kPairedColumnBytes ? "columns in pairs" : "");
  NALT_TOOK("within", loadsAhead ? "loading ahead" : "");
  const double* end = mat + nRow * nCol;
  for (index_t r0 = 0; r0 < nRow; r0 += perBlock) {
    const index_t n = std::min(perBlock, nRow - r0);
    sweep_aligned<Cached>(out + r0, n, [&](auto lanes, index_t k) {
      cum_across<1, Op, Cached>(lanes, mat + r0, out + r0, nRow, k, splat(lanes, Op::kStart));
    });
    auto columns = [&](auto count, index_t j) {
      const double* x = mat + (r0 + j * nRow);
      double* o = out + (r0 + j * nRow);
      auto step = [&](auto lanes, index_t k) {
        cum_across<decltype(count)::value, Op, Cached>(lanes, x, o, nRow, k, load(lanes, o - nRow + k));
      };
      if (loadsAhead && x + n + kLoadAhead <= end)
        sweep_aligned<CachedLoadingAhead>(o, n, step, x + kLoadAhead);
      else
        sweep_aligned<Cached>(o, n, step);
    };
    index_t j = 1;
    if (n * index_t{sizeof(double)} >= kPairedColumnBytes)
      for (; j + 2 <= nCol; j += 2) columns(std::integral_constant<index_t, 2>{}, j);
    for (; j < nCol; ++j) columns(std::integral_constant<index_t, 1>{}, j);
  }
}

// Matrices up to kStorageOrderBytes go in storage order, and larger ones
// with ordinary stores below the size of the last-level cache (separate
// outputs of half that size on are streamed, see streams()): the column
// read back is still in cache wherever the matrix lies.

inline bool in_storage_order(index_t bytes) {
  return bytes <= kStorageOrderBytes || bytes < last_level_cache_bytes();
}

// The traversal for the matrix and its store policy, out of line (see
// row_cum_entry()); the policy's lambda inlined, which GCC otherwise leaves
// out of line here.
template <class Op>
__attribute__((noinline)) void row_cum(const double* mat, index_t nRow, index_t nCol, double* out) {
  const index_t bytes = nRow * nCol * index_t{sizeof(double)};
  if (nCol == 2 && !streams(bytes, bytes))
    return NALT_TOOK("traversal", "cum_few_columns", 2), cum_few_columns<2, Op, Cached>(mat, nRow, out);
  with_stores(
      bytes, bytes, out == mat, [&](auto store) __attribute__((always_inline)) {
        using Store = decltype(store);
        const bool narrow = with_narrow_rows(nRow, [&](auto rows) {
          NALT_TOOK("traversal", "cum_narrow", decltype(rows)::value);
          cum_narrow<decltype(rows)::value, Op, Store>(mat, nCol, out);
        });
        if (narrow) return;
        if (!Store::kStreams && in_registers(nRow, nCol, bytes))
          return NALT_TOOK("traversal", "cum_in_registers"), cum_in_registers<Op>(mat, nRow, nCol, out);
        if (Store::kStreams && nRow <= kRegisterRows) {
          if (streams_from_registers(mat, out, nRow))
            return NALT_TOOK("traversal", "cum_rows_streamed"), cum_rows_streamed<Op>(mat, nRow, nCol, out);
          if (nRow % 2 != 0)
            return NALT_TOOK("traversal", "cum_in_registers, ordinary stores"),
                   cum_in_registers<Op>(mat, nRow, nCol, out);
        }
        const bool few =
            nCol <= kFewColumns && (!Store::kStreams || loads_clear_of_stores(mat, out, nRow, nCol)) &&
            with_constant<kFewColumns>(nCol, [&](auto cols) {
              NALT_TOOK("traversal", "cum_few_columns", decltype(cols)::value);
              cum_few_columns<decltype(cols)::value, Op, Store>(mat, nRow, out);
            });
        if (few) return;
        if (!Store::kStreams && in_storage_order(bytes))
          NALT_TOOK("traversal", "cum_storage_order"), cum_storage_order<Op>(mat, nRow, nCol, bytes, out);
        else
          NALT_TOOK("traversal", "cum_blocked"), cum_blocked<Op, Store>(mat, nRow, nCol, out);
      });
}

// Narrow rows in cache, out of line, so that row_cum_entry() reaches them
// by a jump, with no frame.
template <class Op>
__attribute__((noinline)) void cum_narrow_rows(const double* mat, index_t nRow, index_t nCol, double* out) {
  with_narrow_rows(nRow, [&](auto rows) { cum_narrow<decltype(rows)::value, Op, Cached>(mat, nCol, out); });
}

// The shapes whose work costs less than choosing a store policy and a
// traversal go first: here one column and narrow rows that stay in cache,
// and two columns first thing in row_cum(), which is out of line, ahead of
// that choice and of that function's saving of registers.  Whether the
// shapes tested here stay in cache is asked by their size alone
// (never_streams(), no call for the cache size), so that this entry needs
// no frame.
template <class Op>
NALT_INLINE void row_cum_entry(const double* mat, index_t nRow, index_t nCol, double* out) {
  if (nCol == 1 && never_streams(nRow * index_t{sizeof(double)}))
    return NALT_TOOK("traversal", "cum_few_columns, from the entry", 1), cum_few_columns<1, Op, Cached>(mat, nRow, out);
  if (narrow_rows(nRow) && never_streams(nRow * nCol * index_t{sizeof(double)}))
    return NALT_TOOK("traversal", "cum_narrow, from the entry", nRow), cum_narrow_rows<Op>(mat, nRow, nCol, out);
  row_cum<Op>(mat, nRow, nCol, out);
}

}  // namespace

void row_cumsum(const double* mat, index_t nRow, index_t nCol, double* out) {
  row_cum_entry<Sum>(mat, nRow, nCol, out);
}

void row_cumprod(const double* mat, index_t nRow, index_t nCol, double* out) {
  row_cum_entry<Product>(mat, nRow, nCol, out);
}

NALT_TARGET_END
}  // namespace NALT_TARGET
}  // namespace nalt
