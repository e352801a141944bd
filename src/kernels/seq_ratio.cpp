#include <math.h>

#include <algorithm>
#include <type_traits>

#include "sweep.h"

namespace nalt {
namespace NALT_TARGET {
NALT_TARGET_BEGIN
namespace {

using namespace simd;

// Rows in blocks of kSeqBlock.  A position's result needs no running value,
// only its row's category, so the blocks are long: each column run is one
// long stream, prefetched ahead of the step (see sweep_ahead()), and the
// block's categories stay in the L2 cache across its columns.
//
// Rows in blocks, each column of a block swept in storage order.  The
// categories are compared as doubles, which hold every 32-bit integer
// exactly, so the comparisons with the column index are those of the
// integers.  In general a position is computed without a branch: the
// quotient (j < c ? num : 1) / den, replaced by +0 where j > c.  The first
// column is computed so and finds, on the way, the block's highest
// category `top` (a scan of its own ahead of the columns would wait on
// memory alone).  From `top` on no row calls for
// num, and past it none calls for den either, so the later columns read
// less: the reciprocals of den or +0, then +0 alone.  Columns past every
// category cost no reads at all.  res is written at a position after num
// and den are read there, so res may be num or den.
template <class Store>
void seq_blocked(const double* num, const double* den, index_t nObs, index_t nCat, const std::int32_t* y,
                 double* res) {
  for (index_t r0 = 0; r0 < nObs; r0 += kSeqBlock) {
    const index_t n = std::min(kSeqBlock, nObs - r0);
    const std::int32_t* cat = y + r0;
    double top = 0;
    for (index_t j = 0; j < nCat; ++j) {
      const index_t at = r0 + j * nObs;
      const double *nm = num + at, *dn = den + at;
      double* o = res + at;
      const double column = static_cast<double>(j);
      with_run_puts<Store>(o, [&](auto put) {
        using Put = decltype(put);
        // The quotients, with numerators read or (from top on) taken as 1;
        // when seeking, also the highest category.
        auto quotients = [&](auto numerators, auto seeking) {
          vd high = splat(Vec{}, -HUGE_VAL);
          double highOne = -HUGE_VAL;
          auto step = [&](auto lanes, index_t k) {
            const auto c = load_int32(lanes, cat + k), jj = splat(lanes, column);
            if constexpr (decltype(seeking)::value) {
              if constexpr (std::is_same_v<decltype(lanes), Vec>)
                high = max_gt(c, high);
              else
                highOne = max_gt(c, highOne);
            }
            auto t = splat(lanes, 1.0);
            if constexpr (decltype(numerators)::value) t = select(lt(jj, c), load(lanes, nm + k), t);
            Put::put(o + k, select(gt(jj, c), splat(lanes, 0.0), div(t, load(lanes, dn + k))));
          };
          if constexpr (decltype(numerators)::value)
            sweep_ahead<Store>(n, step, nm, dn);
          else
            sweep_ahead<Store>(n, step, dn);
          if constexpr (decltype(seeking)::value) {
            alignas(sizeof(vd)) double lanes[kLanes];
            store(lanes, high);
            top = highOne;
            for (index_t l = 0; l < kLanes; ++l) top = max_gt(lanes[l], top);
          }
        };
        if (j == 0)
          quotients(std::true_type{}, std::true_type{});
        else if (column < top)
          quotients(std::true_type{}, std::false_type{});
        else if (column == top)
          quotients(std::false_type{}, std::false_type{});
        else
          sweep<Store>(n, [&](auto lanes, index_t k) { Put::put(o + k, splat(lanes, 0.0)); });
      });
    }
  }
}

// Fewer rows than a vector: the positions one at a time in storage order,
// each as the blocked traversal computes it.  Its bookkeeping per column
// (the store policy, the search for the highest category) costs more than
// the columns themselves.
void seq_few_rows(const double* num, const double* den, index_t nObs, index_t nCat, const std::int32_t* y,
                  double* res) {
  for (index_t j = 0; j < nCat; ++j)
    for (index_t i = 0; i < nObs; ++i) {
      const index_t k = i + j * nObs;
      const std::int32_t c = y[i];
      res[k] = j > c ? 0.0 : (j < c ? num[k] : 1.0) / den[k];
    }
}

}  // namespace

void seq_ratio(const double* num, const double* den, index_t nObs, index_t nCat, const std::int32_t* y,
               double* res) {
  if (nObs < kLanes) return NALT_TOOK("traversal", "seq_few_rows"), seq_few_rows(num, den, nObs, nCat, y, res);
  const index_t bytes = nObs * nCat * index_t{sizeof(double)};
  with_stores(2 * bytes, bytes, res == num || res == den,
              [&](auto store) {
                NALT_TOOK("traversal", "seq_blocked");
                NALT_TOOK("rows a block", "", std::min(kSeqBlock, nObs));
                seq_blocked<decltype(store)>(num, den, nObs, nCat, y, res);
              });
}

NALT_TARGET_END
}  // namespace NALT_TARGET
}  // namespace nalt
