#include <math.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <type_traits>

#include "sweep.h"

namespace nalt {
namespace NALT_TARGET {
NALT_TARGET_BEGIN
namespace {

using namespace simd;

// Sets the bits of a's lanes that are +0 in plus, of those that are -0 in
// minus.
NALT_INLINE void add_zero_signs(vd a, int& plus, int& minus) {
  const int zero = zero_lanes(a), sign = sign_lanes(a);
  plus |= zero & ~sign;
  minus |= zero & sign;
}

// R rows, R known at compile time: the matrix is one contiguous run, read
// front to back a vector at a time into A independent accumulators, so
// that no chain of dependent maxima limits the walk.  Position p belongs
// to row p % R; P vectors hold lcm(R, kLanes) positions, after which the
// rows repeat lane by lane, so each lane of each accumulator always takes
// the same row, and a step of A = U * P vectors a whole number of columns.
// The accumulators start at -Inf and take x where x > acc, so none holds a
// NaN.  The whole vectors after the last step go into the first
// accumulators, the positions after them one at a time into one more
// accumulator per row.  Each row's result then follows from column 0 and
// its accumulators, as the loop's rule gives it (see docs/design.md):
// - a NaN in column 0 is the result;
// - else the result is the largest accumulator M, the row's largest
//   non-NaN value, whose bits every element equal to it shares unless it
//   is a zero;
// - a zero M is the row's first zero.  Each accumulator holds the first
//   zero of its positions, and the row's first zero is one of those: where
//   they all have one sign that is the result, else the row is searched
//   from column 0 for its first zero.
// A row reads only its own positions and writes its maximum once it has
// them all, so rowMax may be mat (its positions are column 0's).
template <int R>
void max_narrow(const double* mat, index_t nCol, double* rowMax) {
  constexpr index_t P = R / std::gcd(index_t{R}, kLanes);  // vectors per period
  constexpr index_t U = (kNarrowChains + P - 1) / P;
  constexpr index_t A = U * P;
  constexpr index_t kStep = A * kLanes;  // doubles per step: kStep / R columns
  const index_t n = R * nCol;
  if (n < (P == 1 ? kNarrowOnePeriodSteps : kNarrowSequentialSteps) * kStep) {
    NALT_TOOK("within", "one chain per row");
    // Too few columns to pay for the accumulators: the rule itself, each
    // row a chain.
    double result[R];
    for (index_t r = 0; r < R; ++r) result[r] = mat[r];
    for (index_t j = 1; j < nCol; ++j)
      for (index_t r = 0; r < R; ++r) result[r] = max_gt(mat[r + j * R], result[r]);
    for (index_t r = 0; r < R; ++r) rowMax[r] = result[r];
    return;
  }
  NALT_TOOK("within", "accumulators", A);
  vd acc[A];
  for (vd& a : acc) a = splat(Vec{}, -HUGE_VAL);
  index_t k = 0;
  for (; k + kStep <= n; k += kStep)
    for (index_t a = 0; a < A; ++a) acc[a] = max_gt(load(Vec{}, mat + k + a * kLanes), acc[a]);
  // Whole vectors after the last step still fit their accumulators' rows.
  for (index_t a = 0; k + kLanes <= n; ++a, k += kLanes) acc[a] = max_gt(load(Vec{}, mat + k), acc[a]);
  // The positions left, fewer than a vector, each go to their row's own
  // accumulator.
  double tail[R];
  for (double& t : tail) t = -HUGE_VAL;
  for (index_t r = k % R; k < n; ++k, r = r + 1 == R ? 0 : r + 1) tail[r] = max_gt(mat[k], tail[r]);
  // The U accumulators of each place in the period fold into one, lane by
  // lane: their largest (none holds a NaN).
  constexpr index_t kPeriod = P * kLanes;
  alignas(sizeof(vd)) double big[kPeriod];
  bool zeros = false;
  for (index_t p = 0; p < P; ++p) {
    vd m = acc[p];
    for (index_t u = 1; u < U; ++u) m = max_gt(acc[u * P + p], m);
    zeros = zeros || zero_lanes(m) != 0;
    store(big + p * kLanes, m);
  }
  // One row a lane, no zero maximum and no NaN in column 0: the maxima are
  // the folded lanes.
  if constexpr (R == kLanes && kLanes > 1)
    if (k == n && !zeros && nan_lanes(load(Vec{}, mat)) == 0)
      return NALT_TOOK("within", "stored as folded"), store(rowMax, load(Vec{}, big));
  // Where a largest is zero, a bit per lane where one of its accumulators
  // is +0 and where one is -0.
  int plus[P] = {}, minus[P] = {};
  for (index_t p = 0; zeros && p < P; ++p)
    for (index_t u = 0; u < U; ++u) add_zero_signs(acc[u * P + p], plus[p], minus[p]);
  for (index_t r = 0; r < R; ++r) {
    const double first = mat[r];
    double m = tail[r];
    bool positive = m == 0 && !__builtin_signbit(m), negative = m == 0 && __builtin_signbit(m);
    for (index_t q = r; q < kPeriod; q += R) {
      m = max_gt(big[q], m);
      const int bit = 1 << (q % kLanes);
      positive = positive || (plus[q / kLanes] & bit);
      negative = negative || (minus[q / kLanes] & bit);
    }
    if (first != first) {
      m = first;
    } else if (m == 0) {
      if (positive && negative) {
        const double* x = mat + r;
        while (*x != 0) x += R;
        m = *x;
      } else {
        m = negative ? -0.0 : 0.0;
      }
    }
    rowMax[r] = m;
  }
}

// Rows in blocks of kRegisterRows, each block's maxima in registers while
// all its columns go by, a run of the block's rows from each, nRow apart:
// the matrix is read once, and nothing else is loaded or stored until the
// maxima.  A matrix of one block is read front to back as one stream;
// otherwise each block reads runs of kRegisterRows doubles, too short for
// the hardware prefetcher from memory, and too short from any cache with
// vectors of 16 bytes.  So from two blocks on only matrices in cache go so
// (up to kRegisterBytes), of at least kRegisterColumns columns (with fewer
// the passes below take one or two passes, each column a long stream of its
// own), with vectors of at least 32 bytes.  Columns of mid_columns() rows
// go so only up to kRegisterMidBytes, the size of an L2 cache.
//
// Nor do more than kPagedColumns columns of more than kMidRowsAbove rows
// and fewer than kPagedRowsBelow a multiple of kAliasBytes apart: then every
// block's runs from all the columns fall into the same few sets of the L1
// cache, whose ways hold the runs of a few columns only.
inline bool mid_columns(index_t nRow) { return nRow > kMidRowsAbove && nRow < kMidRowsBelow; }
inline bool paged_columns(index_t nRow) {
  return nRow > kMidRowsAbove && nRow < kPagedRowsBelow && nRow * index_t{sizeof(double)} % kAliasBytes == 0;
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

// A matrix of one block may take up to kOneBlockVectors vectors, which
// only read into their registers; several blocks take kRegisterVectors
// each.
constexpr bool kLineVectors = kLanes * sizeof(double) == kLineBytes;
constexpr int kOneBlockVectors = kLineVectors ? kOneBlockLineVectors : kRegisterVectors;
constexpr index_t kOneBlockRows = kOneBlockVectors * kLanes;

// m with each of its lanes that is a zero its row's first zero: -0 or +0
// where the accumulators' zeros of that row are all of one sign (bits of
// minus, plus), else the first zero of the row at x, columns nRow apart.
__attribute__((noinline)) vd first_zeros(vd m, int plus, int minus, const double* x, index_t nRow) {
  const int zeros = zero_lanes(m);
  alignas(sizeof(vd)) double lanes[kLanes];
  store(lanes, m);
  for (index_t l = 0; l < kLanes; ++l) {
    const int bit = 1 << l;
    if (!(zeros & bit)) continue;
    if (plus & minus & bit) {
      const double* y = x + l;
      while (*y != 0) y += nRow;
      lanes[l] = *y;
    } else {
      lanes[l] = minus & bit ? -0.0 : 0.0;
    }
  }
  return load(Vec{}, lanes);
}

// A vector of rows at a time across all the columns, column j into
// accumulator j % kAcrossChains: no chain of dependent maxima, and each
// column's line of those rows read with the others'.  Accumulator 0
// starts at column 0, which a NaN then never leaves, and the others at
// -Inf, so that they hold no NaN; folded in order into accumulator 0 they
// give a NaN of column 0 as it is, else the row's largest non-NaN value
// (see max_narrow()).  Where that is a zero, the row's first zero is the
// first zero of one of the accumulators, each holding the first of its
// columns (see first_zeros()).  The last vector ends at the last row, over
// rows of the one before where nRow is not a multiple of kLanes: a maximum
// taken again is the same, also where rowMax is mat and column 0 holds
// those rows' maxima already.  nCol is at least kAcrossChains.
void max_across(const double* mat, index_t nRow, index_t nCol, double* rowMax) {
  constexpr index_t A = kAcrossChains;
  static_assert(kRegisterColumns >= A, "the blocks in registers take at least A columns");
  for (index_t r0 = 0; r0 < nRow; r0 += kLanes) {
    const index_t r = std::min(r0, nRow - kLanes);
    const double* x = mat + r;
    vd acc[A];
    acc[0] = load(Vec{}, x);
    for (index_t a = 1; a < A; ++a) acc[a] = max_gt(load(Vec{}, x + a * nRow), splat(Vec{}, -HUGE_VAL));
    index_t j = A;
    for (x += A * nRow; j + A <= nCol; j += A, x += A * nRow)
      for (index_t a = 0; a < A; ++a) acc[a] = max_gt(load(Vec{}, x + a * nRow), acc[a]);
    for (index_t a = 0; j < nCol; ++a, ++j, x += nRow) acc[a] = max_gt(load(Vec{}, x), acc[a]);
    vd m = acc[0];
    for (index_t a = 1; a < A; ++a) m = max_gt(acc[a], m);
    if (zero_lanes(m) != 0) {
      int plus = 0, minus = 0;
      for (const vd a : acc) add_zero_signs(a, plus, minus);
      m = first_zeros(m, plus, minus, mat + r, nRow);
    }
    store(rowMax + r, m);
  }
}

// Every block writes its rows of rowMax after reading all its columns, so
// rowMax may be mat.  nRow is at least kLanes.  With 64-byte vectors, fewer
// than kAcrossBelowColumns columns of more than one block go across.
void max_in_registers(const double* mat, index_t nRow, index_t nCol, double* rowMax) {
  if (kLineVectors && nRow > kOneBlockRows && nCol < kAcrossBelowColumns)
    return NALT_TOOK("within", "across the columns (max_across)"), max_across(mat, nRow, nCol, rowMax);
  if (nRow > kRegisterRows && nRow <= kOneBlockRows) {
    NALT_TOOK("within", "one block");
    NALT_TOOK("rows a block", "", nRow);
    with_constant<kOneBlockVectors, kRegisterVectors + 1>((nRow + kLanes - 1) / kLanes, [&](auto vectors) {
      max_rows<decltype(vectors)::value>(mat, nRow, nCol, nRow, rowMax);
    });
    return;
  }
  NALT_TOOK("rows a block", "at most", kRegisterRows);
  for (index_t r0 = 0; r0 < nRow; r0 += kRegisterRows) {
    const index_t n = std::min(kRegisterRows, nRow - r0);
    with_register_vectors(
        n, [&](auto vectors) { max_rows<decltype(vectors)::value>(mat + r0, nRow, nCol, n, rowMax + r0); });
  }
}

// Rows per block of the passes: from kManyColumns columns on kBlockRows
// (the size of their stack array), as these passes only read, and many
// columns make many short runs per block, which longer runs keep going and
// are prefetched; fewer columns are each a long stream of their own, which
// the hardware prefetcher follows better in shorter runs.
NALT_INLINE index_t block_rows(index_t nCol) {
  return nCol < kManyColumns ? kFewColumnsBlockRows : kBlockRows;
}

// The rows [r0, r0 + n) of columns [j, j + C): their maxima, starting from
// those at init, go to dst by Put.  A maximum taken again over the same
// columns is the same, NaNs and signed zeros included, so in passes of
// several columns the last rows go in an overlapping vector (see sweep());
// when dst is init, as when rowMax is mat, they start from maxima already
// taken.  Passes of one column take them one at a time: there each pass's
// overlapping vector reloads maxima that the vector before it stored in
// part, and the passes wait on each other.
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
  // pass's runs as well only slows it.
  constexpr bool kRepeat = C != 1;
  if (nCol < kManyColumns || n == nRow) return sweep<Cached, false, kRepeat>(n, step);
  // A pass of no columns (j is 1) copies column 0: the runs after it start at column 1.
  with_runs_after<(C > 0 ? C : 1)>(mat, nRow, nCol, r0, n, C > 0 ? j : j - 1, [&](auto... ahead) {
    sweep<Reads<Store>, false, kRepeat>(n, step, ahead...);
  });
}

// Columns per pass: kPassColumns, which halves the passes and the loads and
// stores of the running maxima against four, except over columns of
// mid_columns() rows, where four are faster.
//
// Copies the run [from, from + n) to `to`, which it does not overlap, with
// the stores of Store.  Ordinary stores take the last few positions in one
// vector over positions already copied.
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
  const index_t perBlock = block_rows(nCol);
  NALT_TOOK("rows a block", "", perBlock);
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
// them, by the length of the columns:
//
//   rows          passes     one column a pass
//   up to 128     of eight   from half the last-level cache
//   129 to 1023   of four    past kPastL2Bytes
//   1024 to 2047  of four    past kPastL2Bytes, up to half the last-level cache
//   2048 on       of eight   never
//
// One column a pass reads the matrix as one stream, which in the last-level
// cache reads at the cache's limit, and from memory keeps up with the loop.
inline bool loop_order(index_t nRow, index_t nCol) {
  const index_t bytes = nRow * nCol * index_t{sizeof(double)};
  if (nRow > block_rows(nCol) || bytes < kPastL2Bytes) return false;
  const index_t cache = last_level_cache_bytes();
  if (!mid_columns(nRow)) return nRow < kShortRunRows && 2 * bytes >= cache;
  return nRow < kShortRunRows || 2 * bytes < cache;
}

// One column is its own maxima, copied: up to kSweptCopyBytes by a sweep,
// in cache above that by the C library's copy, past the cache with
// streaming stores.

template <class Store>
void max_one_column(const double* mat, index_t nRow, double* rowMax) {
  if (rowMax == mat) return NALT_TOOK("within", "in place, column 0 stays");
  if (Store::kStreams || nRow * index_t{sizeof(double)} < kSweptCopyBytes)
    NALT_TOOK("within", "column 0 by a sweep"), copy_run<Store>(mat, nRow, rowMax);
  else
    NALT_TOOK("within", "column 0 by memcpy"), std::memcpy(rowMax, mat, static_cast<std::size_t>(nRow) * sizeof(double));
}

// Storage order, the loop's: column 0 copied to rowMax by
// max_one_column(), then each column taken into it a vector at a time, the
// vector that ends at the column's end taken first and stored last: over
// positions the others store too, with the same values, but loaded before
// those stores, which it would otherwise wait on.  The pointers step by a
// vector: an indexed address (base + 8 x position) costs up to a third
// more from the L2 cache.
//
// It takes a matrix of more than one block past the L1 cache and up to
// kStorageOrderBytes whose maxima fit in half the L1: there the matrix
// streams from the L2 or L3 cache as one run, and the maxima stay in the
// L1, where blocks read runs of a block's rows from every column.  Only
// with vectors of a line: with narrower ones its store a vector costs more
// than the blocks' reads.
inline bool in_storage_order(index_t nRow, index_t nCol) {
  const index_t bytes = nRow * nCol * index_t{sizeof(double)};
  return kLineVectors && nRow > kOneBlockRows && 2 * nRow * index_t{sizeof(double)} <= kL1Bytes &&
         bytes > kL1Bytes && bytes <= kStorageOrderBytes;
}

void max_storage_order(const double* mat, index_t nRow, index_t nCol, double* rowMax) {
  max_one_column<Cached>(mat, nRow, rowMax);
  double* const lastOut = rowMax + (nRow - kLanes);
  const double* x = mat + nRow;
  for (index_t j = 1; j < nCol; ++j) {
    const double* const last = x + (nRow - kLanes);
    const vd tail = max_gt(load(Vec{}, last), load(Vec{}, lastOut));
    for (double* o = rowMax; x < last; x += kLanes, o += kLanes)
      store(o, max_gt(load(Vec{}, x), load(Vec{}, o)));
    store(lastOut, tail);
    x = last + kLanes;
  }
}

// The traversal for the matrix and its store policy, out of line (see
// row_max()); the policy's lambda inlined, which GCC otherwise leaves out
// of line here.
__attribute__((noinline)) void max_chosen(const double* mat, index_t nRow, index_t nCol, double* rowMax) {
  with_stores(
      nRow * nCol * index_t{sizeof(double)}, nRow * index_t{sizeof(double)},
      rowMax == mat, [&](auto store) __attribute__((always_inline)) {
        using Store = decltype(store);
        if (nCol == 1) return NALT_TOOK("traversal", "max_one_column"), max_one_column<Store>(mat, nRow, rowMax);
        if constexpr (!Store::kStreams)
          if (in_storage_order(nRow, nCol))
            return NALT_TOOK("traversal", "max_storage_order"), max_storage_order(mat, nRow, nCol, rowMax);
        // Maxima of one block, kOneBlockRows doubles at most, never stream.
        if (nRow <= kOneBlockRows || (!Store::kStreams && blocks_in_registers(nRow, nCol)))
          return NALT_TOOK("traversal", "max_in_registers"), max_in_registers(mat, nRow, nCol, rowMax);
        // Streamed (millions of rows), the passes go in fours: one set of
        // passes fewer in the library for a rare case.
        if constexpr (!Store::kStreams) {
          if (loop_order(nRow, nCol))
            return NALT_TOOK("traversal", "max_blocked", 1), max_blocked<1, Store>(mat, nRow, nCol, rowMax);
          if (!mid_columns(nRow))
            return NALT_TOOK("traversal", "max_blocked", kPassColumns),
                   max_blocked<kPassColumns, Store>(mat, nRow, nCol, rowMax);
        }
        NALT_TOOK("traversal", "max_blocked", kColumnGroup);
        max_blocked<kColumnGroup, Store>(mat, nRow, nCol, rowMax);
      });
}

// Up to kRegisterRows rows, whose maxima never stream: out of line, so that
// row_max() reaches it by a jump, with no frame.
__attribute__((noinline)) void max_short_rows(const double* mat, index_t nRow, index_t nCol, double* rowMax) {
  if (nRow > kNarrowRows)
    return NALT_TOOK("traversal", "max_in_registers, from the entry"), max_in_registers(mat, nRow, nCol, rowMax);
  NALT_TOOK("traversal", "max_narrow, from the entry", nRow);
  with_constant<kNarrowRows>(nRow, [&](auto rows) { max_narrow<decltype(rows)::value>(mat, nCol, rowMax); });
}

}  // namespace

// The shapes whose work costs less than choosing a store policy and a
// traversal go first, ahead of that choice and its saving of registers.
// Each test asks the size alone (never_streams(), no call for the cache
// size), so that this entry needs no frame:
// - one column of fewer rows than a vector, copied right here;
// - one column that stays in cache, copied by max_one_column();
// - up to kRegisterRows rows, whose maxima never stream.
void row_max(const double* mat, index_t nRow, index_t nCol, double* rowMax) {
  if (nCol == 1 && nRow < kLanes) {
    NALT_TOOK("traversal", "copied in the entry");
    for (index_t i = 0; i < nRow; ++i) rowMax[i] = mat[i];
    return;
  }
  if (nCol == 1 && never_streams(nRow * index_t{sizeof(double)}))
    return NALT_TOOK("traversal", "max_one_column, from the entry"), max_one_column<Cached>(mat, nRow, rowMax);
  if (nRow <= kRegisterRows) return max_short_rows(mat, nRow, nCol, rowMax);
  max_chosen(mat, nRow, nCol, rowMax);
}

NALT_TARGET_END
}  // namespace NALT_TARGET
}  // namespace nalt
