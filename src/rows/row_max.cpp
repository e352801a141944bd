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

// Columns [j, j + C) of the rows [r0, r0 + n), whose maxima so far wait in m.
template <index_t C, class Store>
NALT_INLINE void max_columns(const double* mat, index_t nRow, index_t nCol, double* m, index_t r0, index_t n,
                             index_t j) {
  const double* x = mat + (r0 + j * nRow);
  auto step = [&](auto lanes, index_t k) {
    auto a = load(lanes, m + k);
    for (index_t c = 0; c < C; ++c) a = max_gt(load(lanes, x + c * nRow + k), a);
    store(m + k, a);
  };
  with_runs_after<C>(mat, nRow, nCol, r0, n, j,
                     [&](auto... ahead) { sweep<Reads<Store>>(n, step, ahead...); });
}

template <class Store>
void max_blocked(const double* mat, index_t nRow, index_t nCol, double* rowMax) {
  alignas(64) double m[kBlockRows];
  const index_t perBlock = block_rows(nCol);
  for (index_t r0 = 0; r0 < nRow; r0 += perBlock) {
    const index_t n = std::min(perBlock, nRow - r0);
    const double* first = mat + r0;
    sweep<Reads<Store>>(
        n, [&](auto lanes, index_t k) { store(m + k, load(lanes, first + k)); },
        next_run(mat, nRow, nCol, r0, n, 0, 0));
    index_t j = 1;
    for (; j + kColumnGroup <= nCol; j += kColumnGroup)
      max_columns<kColumnGroup, Store>(mat, nRow, nCol, m, r0, n, j);
    for (; j < nCol; ++j) max_columns<1, Store>(mat, nRow, nCol, m, r0, n, j);
    // rowMax may be mat: its positions in this block are column 0 of the
    // block's rows, read above and not needed again.
    double* o = rowMax + r0;
    with_puts<Store>(vector_aligned(o), [&](auto put) {
      sweep<Store>(n, [&](auto lanes, index_t k) { decltype(put)::put(o + k, load(lanes, m + k)); });
    });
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
