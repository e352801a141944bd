#include <algorithm>

#include "sweep.h"

namespace nalt {
namespace NALT_TARGET {
namespace {

using namespace simd;

// R rows, R known at compile time: the matrix is one contiguous run, walked
// in storage order with the R maxima in registers.  rowMax is written last,
// so it may be mat.
template <int R>
void max_narrow(const double* mat, index_t nCol, double* rowMax) {
  double m[R];
  for (int i = 0; i < R; ++i) m[i] = mat[i];
  for (index_t j = 1; j < nCol; ++j) {
    mat += R;
    for (int i = 0; i < R; ++i) m[i] = max_gt(mat[i], m[i]);
  }
  for (int i = 0; i < R; ++i) Cached::put(rowMax + i, m[i]);
}

// Columns [j, j + C) of the rows [r0, r0 + n), whose maxima so far wait in
// m; the first columns (First) start the maxima from column j instead.
// The maxima go to out(lanes, k, maxima).
template <index_t C, bool First, class Store, class Out>
NALT_INLINE void max_columns(const double* mat, index_t nRow, index_t nCol, const double* m, index_t r0,
                             index_t n, index_t j, Out&& out) {
  const double* x = mat + (r0 + j * nRow);
  auto step = [&](auto lanes, index_t k) {
    auto a = load(lanes, First ? x + k : m + k);
    for (index_t c = First; c < C; ++c) a = max_gt(load(lanes, x + c * nRow + k), a);
    out(lanes, k, a);
  };
  with_runs_after<C>(mat, nRow, nCol, r0, n, j,
                     [&](auto... ahead) { sweep<Reads<Store>>(n, step, ahead...); });
}

// Rows in blocks, a pass per four columns over each: the first pass starts
// the maxima from column 0, the last takes the columns left and writes
// rowMax, and the maxima wait in a stack array in between.
template <class Store>
void max_blocked(const double* mat, index_t nRow, index_t nCol, double* rowMax) {
  alignas(64) double m[kBlockRows];
  const index_t perBlock = block_rows(nCol);
  for (index_t r0 = 0; r0 < nRow; r0 += perBlock) {
    const index_t n = std::min(perBlock, nRow - r0);
    // rowMax may be mat: its positions in this block are column 0 of the
    // block's rows, which the first pass reads before the last one writes.
    double* o = rowMax + r0;
    auto pass = [&](auto columns, auto first, index_t j) {
      constexpr index_t C = decltype(columns)::value;
      constexpr bool First = decltype(first)::value;
      if (j + C < nCol) {
        max_columns<C, First, Store>(mat, nRow, nCol, m, r0, n, j,
                                     [&](auto, index_t k, auto a) { store(m + k, a); });
        return;
      }
      with_puts<Store>(vector_aligned(o), [&](auto put) {
        max_columns<C, First, Store>(mat, nRow, nCol, m, r0, n, j,
                                     [&](auto, index_t k, auto a) { decltype(put)::put(o + k, a); });
      });
    };
    const index_t head = std::min(nCol, kColumnGroup);
    with_constant<kColumnGroup>(head, [&](auto columns) { pass(columns, std::true_type{}, 0); });
    index_t j = head;
    for (; j + kColumnGroup <= nCol; j += kColumnGroup)
      pass(std::integral_constant<index_t, kColumnGroup>{}, std::false_type{}, j);
    with_constant<kColumnGroup - 1>(nCol - j, [&](auto columns) { pass(columns, std::false_type{}, j); });
  }
}

}  // namespace

void row_max(const double* mat, index_t nRow, index_t nCol, double* rowMax) {
  with_stores(nRow * nCol * index_t{sizeof(double)}, nRow * index_t{sizeof(double)}, rowMax == mat,
              [&](auto store) {
                using Store = decltype(store);
                const bool narrow = with_constant<kNarrowRows>(
                    nRow, [&](auto rows) { max_narrow<decltype(rows)::value>(mat, nCol, rowMax); });
                if (!narrow) max_blocked<Store>(mat, nRow, nCol, rowMax);
              });
}

}  // namespace NALT_TARGET
}  // namespace nalt
