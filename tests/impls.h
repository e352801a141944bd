// The two implementations every worked case runs on: the library under test
// and the literal reference, so that the reference is itself checked
// against the hand-worked results before it judges random cases.
#ifndef NALT_TESTS_IMPLS_H
#define NALT_TESTS_IMPLS_H

#include "nalt.h"
#include "reference/reference.h"

namespace nalt_test {

using LassoFn = void (*)(const double*, double*, const double*, const int32_t*,
                         const int32_t*, double*, double*);
using SeqFn = void (*)(const double*, const double*, const int32_t*,
                       const int32_t*, const int32_t*, double*);
using RowFn = void (*)(const double*, const int32_t*, const int32_t*, double*);

enum class Row { kMax, kCumsum, kCumprod };

struct Impl {
  const char* name;
  LassoFn lasso;
  SeqFn seq;
  RowFn max, cumsum, cumprod;
  RowFn row(Row r) const {
    return r == Row::kMax ? max : r == Row::kCumsum ? cumsum : cumprod;
  }
};

inline const Impl kLibrary{"library", lassoC, yseqlogconstructor, maxRow,
                           rowCumsum, rowCumprod};
inline const Impl kReference{"reference", nalt_ref::lassoC,
                             nalt_ref::yseqlogconstructor, nalt_ref::maxRow,
                             nalt_ref::rowCumsum, nalt_ref::rowCumprod};
inline const Impl* const kImpls[] = {&kLibrary, &kReference};

inline const char* row_name(Row r) {
  return r == Row::kMax ? "maxRow" : r == Row::kCumsum ? "rowCumsum" : "rowCumprod";
}

}  // namespace nalt_test

#endif
