#include <algorithm>
#include <type_traits>

#include "sweep.h"

namespace nalt {
namespace NALT_TARGET {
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
    // every store.  The lambda is inlined: reached from cum_narrow_rows(),
    // GCC left it out of line, and 64 x 2 and 64 x 8 ran 0.1 slower.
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
// cum_rows_streamed()).  (Measured on Zen 5 with AVX-512 against the loop,
// 13 to 63 rows: 2.2 to 3.5 times as fast in the L2 cache and 1.1 to 2.2
// in the last-level cache, where the storage order ran at 1.0 to 1.2.)
template <int V, class Op, class Put = Cached, class OtherPut = Put>
void cum_rows(const double* mat, index_t nRow, index_t nCol, index_t n, double* out) {
  vd acc[V];
  for (vd& a : acc) a = splat(Vec{}, Op::kStart);
  index_t j = nCol;
  // Columns in pairs only where their policies differ: in cache two blocks
  // of 100 or 128 rows walked so ran at 0.8 of the speed of one column at a
  // time.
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
// one of an even row count in streamed blocks.  (Measured on Zen 5 against
// the loop, 256 MiB, outputs 0 to 3 KiB from the inputs modulo 4 KiB:
// streamed from registers, 9 to 55 rows under AVX-512 and 13 to 31 under
// AVX2, 1.05 to 1.44; the streamed blocks 0.7 to 0.99 on odd row counts
// from 31 under AVX-512, 1.05 to 1.4 on even ones.  57 to 63 rows under
// AVX-512 streamed from registers at 0.66 to 1.03, odd ones with ordinary
// stores at 0.83 to 1.16, in the blocks at 0.79 to 1.13; 13 and 15 rows
// under SSE2 with ordinary stores at 0.96 to 1.0, in the blocks at 0.84 to
// 0.87.)
constexpr index_t kStreamedRows = 56;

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
// two or three whose input and output together fit a 32 KiB L1 cache.
// Each block reads a part of every column, and past the L1 cache the lines
// between those parts come from the L2 cache again for the next block.
// (Measured on Zen 5 with AVX-512 against the loop, 65 to 191 rows: up to
// 24 KiB 1.15 to 1.7 times as fast, the storage order 1.1 to 1.2; of 32 to
// 256 KiB 0.75 to 1.04 (65 rows 1.43), the storage order 1.05 to 1.15.  On
// the same machine at another time blocks of 64 to 512 KiB had run at
// 1.4 to 2.2 and the storage order at 1.1 to 1.35.)
constexpr index_t kRegisterBlocksBytes = index_t{16} << 10;

inline bool in_registers(index_t nRow, index_t bytes) {
  return nRow <= kRegisterRows || (nRow < 3 * kRegisterRows && bytes <= kRegisterBlocksBytes);
}

// Rows in blocks of up to kRegisterRows, each walked by cum_rows(): the
// last block takes at least kLanes rows, from the block before it where
// fewer are left, so that no vector reaches into rows already written.
template <class Op>
void cum_in_registers(const double* mat, index_t nRow, index_t nCol, double* out) {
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
// (Measured on Zen 5, 3584-row runs of 16 to 4096 columns, 64 and
// 256 MiB: 1.0 to 1.65 times as fast, 1024 columns at 256 MiB 1.06 to
// 1.36; maxRow's passes went up to a fifth slower so.)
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

template <class Op, class Store>
void cum_blocked(const double* mat, index_t nRow, index_t nCol, double* out) {
  alignas(64) double area[kRunningArea];
  // Columns per pass over the running values: under streaming stores,
  // pairs where groups of four may not go (each pass stores the running
  // values again, and those stores queue behind the streamed ones).
  const int group = !Store::kStreams || group_may_stream(mat, out, nRow) ? kColumnGroup
                    : pair_may_stream(mat, out, nRow)                    ? 2
                                                                         : 1;
  const index_t perBlock = block_rows(nCol);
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
constexpr int kFewColumns = 4;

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
// loads cost less than the blocked traversal's bookkeeping.
//
// From kRowBlocksColumns columns up to kRowBlocksBytes the columns go a
// block of kStorageBlockRows rows or more at a time, so that the part read
// back is a few KiB behind and still in the L1 cache; whole columns of 2048
// rows or more had left it.  With 64-byte vectors so do fewer columns where
// the row count is a multiple of the vector width, every column then at one
// alignment.  (Measured on Zen 5, 48 KiB of L1, 256 KiB to 4 MiB of 2048 to
// 65536 rows and 16 to 256 columns: 1.03 to 1.45 times as fast as whole
// columns; 5 to 12 columns of a multiple of 8 rows 1.07 to 1.23.  At 6 to 8
// MiB, where the matrix and its output fill half the L3 cache, 0.7 to 1.1;
// on 5 to 9 columns of other row counts 0.75 to 0.93, and under AVX2 of
// multiples of 4 in the L2 cache 0.85 to 0.95; with 16-byte vectors (SSE2)
// 0.78 to 0.85 from 4096 rows.)
//
// Whole columns of kPairedColumnBytes or more go in pairs, which read that
// column once for two.  (Measured on Zen 3, 32 KiB of L1: pairs 5% to 15%
// faster on 2048 to 65536 rows.  On Zen 5, 48 KiB: 5% to 17% slower on
// 2048 rows, 0% to 20% faster on 4096 and 8192, 5% to 10% on 16384 to
// 131072; on fewer rows within 5% either way.)
//
// out may be mat: a position is read before it is written.
//
// With vectors of a line, from kLoadAheadBytes, where the matrix comes from
// the last-level cache, each line of a column is also loaded kLoadAhead
// doubles (four lines) further on, one double, to no use but the load.  It
// is the load that counts, not the position: a second load of the same
// line did as well on 512 rows, prefetch instructions four lines ahead made
// the walk 2% to 3% slower, and narrower vectors, which take two or four
// loads a line already, ran 2% to 7% slower with the extra load.
// (Measured on Zen 5 with AVX-512, 1024 columns: 256 to 2048 rows 1.02 to
// 1.09 times as fast, the sweep's 4 MiB point 1.07 to 1.08 of the loop's
// speed against 0.98 to 0.99; on 128 rows, 1 MiB, 0.97 to 1.03, and in the
// L2 cache up to a fifth slower, so neither takes these loads.)  Whole
// columns from kLoadLocalBytes up load a local instead, once a line, as the
// loop does its bound where GCC keeps that on the stack.  (Measured the
// same way on 128 rows, 1 MiB: 1.015 to 1.02 times as fast, the sweep's
// point 0.99 to 1.00 of the loop's speed against 0.97 to 1.00; four lines
// ahead there 0.97 to 1.03.)
constexpr index_t kStorageBlockRows = 1024;
constexpr index_t kRowBlocksColumns = 16;
constexpr index_t kRowBlocksBytes = index_t{4} << 20;
constexpr index_t kPairedColumnBytes = index_t{32} << 10;
constexpr index_t kLoadLocalBytes = index_t{1} << 20;
constexpr index_t kLoadAheadBytes = index_t{2} << 20;
constexpr index_t kLoadAhead = 4 * kLine;

template <class Op>
void cum_storage_order(const double* mat, index_t nRow, index_t nCol, index_t bytes, double* out) {
  // Blocks of equal size, at least kStorageBlockRows rows, a multiple of
  // the vector width but for the last.
  const bool aligned = kLanes >= 8 && nRow % kLanes == 0;
  const bool inBlocks = kLanes >= 4 && (nCol >= kRowBlocksColumns || aligned) && bytes <= kRowBlocksBytes;
  const index_t blocks = inBlocks ? std::max(index_t{1}, nRow / kStorageBlockRows) : 1;
  const index_t perBlock = ((nRow + blocks - 1) / blocks + kLanes - 1) / kLanes * kLanes;
  const bool loadsAhead = kLanes == kLine && bytes >= kLoadAheadBytes;
  const bool loadsLocal = kLanes == kLine && blocks == 1 && !loadsAhead && bytes >= kLoadLocalBytes;
  volatile double local = 0.0;
  const double* end = mat + nRow * nCol;
  for (index_t r0 = 0; r0 < nRow; r0 += perBlock) {
    const index_t n = std::min(perBlock, nRow - r0);
    sweep<Cached>(n, [&](auto lanes, index_t k) {
      cum_across<1, Op, Cached>(lanes, mat + r0, out + r0, nRow, k, splat(lanes, Op::kStart));
    });
    auto columns = [&](auto count, index_t j) {
      const double* x = mat + (r0 + j * nRow);
      double* o = out + (r0 + j * nRow);
      auto step = [&](auto lanes, index_t k) {
        cum_across<decltype(count)::value, Op, Cached>(lanes, x, o, nRow, k, load(lanes, o - nRow + k));
      };
      if (loadsAhead && x + n + kLoadAhead <= end)
        sweep<CachedLoadingAhead>(n, step, x + kLoadAhead);
      else if (loadsLocal)
        sweep<Cached>(n, [&](auto lanes, index_t k) {
          if constexpr (std::is_same_v<decltype(lanes), Vec>) load_only(&local);
          step(lanes, k);
        });
      else
        sweep<Cached>(n, step);
    };
    index_t j = 1;
    if (n * index_t{sizeof(double)} >= kPairedColumnBytes)
      for (; j + 2 <= nCol; j += 2) columns(std::integral_constant<index_t, 2>{}, j);
    for (; j < nCol; ++j) columns(std::integral_constant<index_t, 1>{}, j);
  }
}

// Matrices up to this size go in storage order, and larger ones with
// ordinary stores below the size of the last-level cache (separate outputs
// of half that size on are streamed, see streams()): the column read back
// is still in cache wherever the matrix lies.  (Measured on Zen 5, 32 MiB
// of L3: 16 MiB matrices of 8 to 1024 columns 1.1 to 1.5 times as fast as
// the blocked traversal with ordinary stores; 20 to 30 MiB of 8 to 1024
// columns 0.98 to 1.25 of the loop's speed, blocked 0.77 to 1.04.)
constexpr index_t kStorageOrderBytes = index_t{8} << 20;

inline bool in_storage_order(index_t bytes) {
  return bytes <= kStorageOrderBytes || bytes < last_level_cache_bytes();
}

// The traversal for the matrix and its store policy, out of line (see
// row_cum_entry()); the policy's lambda inlined, which GCC otherwise left
// out of line here at a cost of 1 to 2 ns a call on 1 x 3 to 12 x 3.
template <class Op>
__attribute__((noinline)) void row_cum(const double* mat, index_t nRow, index_t nCol, double* out) {
  const index_t bytes = nRow * nCol * index_t{sizeof(double)};
  if (nCol == 2 && !streams(bytes, bytes)) return cum_few_columns<2, Op, Cached>(mat, nRow, out);
  with_stores(
      bytes, bytes, out == mat, [&](auto store) __attribute__((always_inline)) {
        using Store = decltype(store);
        const bool narrow = with_narrow_rows(
            nRow, [&](auto rows) { cum_narrow<decltype(rows)::value, Op, Store>(mat, nCol, out); });
        if (narrow) return;
        if (!Store::kStreams && in_registers(nRow, bytes)) return cum_in_registers<Op>(mat, nRow, nCol, out);
        if (Store::kStreams && nRow <= kRegisterRows) {
          if (streams_from_registers(mat, out, nRow)) return cum_rows_streamed<Op>(mat, nRow, nCol, out);
          if (nRow % 2 != 0) return cum_in_registers<Op>(mat, nRow, nCol, out);
        }
        const bool few =
            nCol <= kFewColumns && (!Store::kStreams || loads_clear_of_stores(mat, out, nRow, nCol)) &&
            with_constant<kFewColumns>(
                nCol, [&](auto cols) { cum_few_columns<decltype(cols)::value, Op, Store>(mat, nRow, out); });
        if (few) return;
        if (!Store::kStreams && in_storage_order(bytes))
          cum_storage_order<Op>(mat, nRow, nCol, bytes, out);
        else
          cum_blocked<Op, Store>(mat, nRow, nCol, out);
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
// no frame.  (Measured on Zen 5
// against the loop built as a shared library: one column of 1 to 100 rows
// 0.74 to 1.16 of its time, 1.25 for products of 100 rows, where the loop
// copies rather than multiply by 1, and 1.2 to 2.5 behind the choice;
// with the cache query's frame 1 to 3 rows took 1.03 to 1.21.  Two columns
// 0.7 to 0.97, behind the choice 1.05 to 1.8.  1 x 2 to 16 x 3 0.35 to
// 0.79, behind the choice 0.41 to 1.15; 64 x 2 0.67 against 0.81.)
template <class Op>
NALT_INLINE void row_cum_entry(const double* mat, index_t nRow, index_t nCol, double* out) {
  if (nCol == 1 && never_streams(nRow * index_t{sizeof(double)}))
    return cum_few_columns<1, Op, Cached>(mat, nRow, out);
  if (narrow_rows(nRow) && never_streams(nRow * nCol * index_t{sizeof(double)}))
    return cum_narrow_rows<Op>(mat, nRow, nCol, out);
  row_cum<Op>(mat, nRow, nCol, out);
}

}  // namespace

void row_cumsum(const double* mat, index_t nRow, index_t nCol, double* out) {
  row_cum_entry<Sum>(mat, nRow, nCol, out);
}

void row_cumprod(const double* mat, index_t nRow, index_t nCol, double* out) {
  row_cum_entry<Product>(mat, nRow, nCol, out);
}

}  // namespace NALT_TARGET
}  // namespace nalt
