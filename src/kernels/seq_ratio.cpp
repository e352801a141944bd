#include <algorithm>

#include "sweep.h"

namespace nalt {
namespace NALT_TARGET {
namespace {

using namespace simd;

// Rows in blocks, each column of a block swept in storage order (see
// sweep.h).  The categories of the block wait as doubles, which hold every
// 32-bit integer exactly, so the comparisons with the column index are those
// of the integers.  Each position is computed without a branch: the quotient
// (j < c ? num : 1) / den, replaced by +0 where j > c.  num and den are thus
// read at every position, but only those the row's category calls for decide
// the result, and res is written once at each position after num and den
// are read there, so res may be num or den.
template <class Store>
void seq_blocked(const double* num, const double* den, index_t nObs, index_t nCat, const std::int32_t* y,
                 double* res) {
  alignas(64) double cat[kBlockRows];
  const index_t perBlock = block_rows(nCat);
  for (index_t r0 = 0; r0 < nObs; r0 += perBlock) {
    const index_t n = std::min(perBlock, nObs - r0);
    for (index_t k = 0; k < n; ++k) cat[k] = y[r0 + k];
    for (index_t j = 0; j < nCat; ++j) {
      const index_t at = r0 + j * nObs;
      const double *nm = num + at, *dn = den + at;
      double* o = res + at;
      const double column = static_cast<double>(j);
      with_puts<Store>(vector_aligned(o), [&](auto put) {
        using Put = decltype(put);
        sweep<Store>(
            n,
            [&](auto lanes, index_t k) {
              const auto c = load(lanes, cat + k), jj = splat(lanes, column);
              const auto top = select(lt(jj, c), load(lanes, nm + k), splat(lanes, 1.0));
              const auto q = div(top, load(lanes, dn + k));
              Put::put(o + k, select(gt(jj, c), splat(lanes, 0.0), q));
            },
            next_run(num, nObs, nCat, r0, n, j, 0), next_run(den, nObs, nCat, r0, n, j, 0));
      });
    }
  }
}

}  // namespace

void seq_ratio(const double* num, const double* den, index_t nObs, index_t nCat, const std::int32_t* y,
               double* res) {
  const index_t bytes = nObs * nCat * index_t{sizeof(double)};
  with_stores(2 * bytes, bytes, res == num || res == den,
              [&](auto store) { seq_blocked<decltype(store)>(num, den, nObs, nCat, y, res); });
}

}  // namespace NALT_TARGET
}  // namespace nalt
