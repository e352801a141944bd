// The two implementations every worked case runs on: the library under test
// and the literal reference, so that the reference is itself checked
// against the hand-worked results before it judges random cases.
#ifndef NALT_TESTS_IMPLS_H
#define NALT_TESTS_IMPLS_H

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

#include "nalt.h"
#include "nalt_variants.h"
#include "platform.h"
#include "reference/reference.h"

namespace nalt_test {

using LassoFn = void (*)(const double*, double*, const double*, const int32_t*, const int32_t*, double*,
                         double*);
using SeqFn = void (*)(const double*, const double*, const int32_t*, const int32_t*, const int32_t*, double*);
using RowFn = void (*)(const double*, const int32_t*, const int32_t*, double*);

enum class Row { kMax, kCumsum, kCumprod };

struct Impl {
  const char* name;
  LassoFn lasso;
  SeqFn seq;
  RowFn max, cumsum, cumprod;
  RowFn row(Row r) const { return r == Row::kMax ? max : r == Row::kCumsum ? cumsum : cumprod; }
};

inline const Impl kLibrary{"library", lassoC, yseqlogconstructor, maxRow, rowCumsum, rowCumprod};
inline const Impl kReference{"reference",      nalt_ref::lassoC,    nalt_ref::yseqlogconstructor,
                             nalt_ref::maxRow, nalt_ref::rowCumsum, nalt_ref::rowCumprod};
// The library as built, then the variants of the same sources built for
// the tests (see src/CMakeLists.txt), each loaded by path.
inline const std::vector<const Impl*>& libraries() {
  static std::deque<Impl> loaded;
  static std::deque<Library> handles;
  static const std::vector<const Impl*> all = [] {
    std::vector<const Impl*> v{&kLibrary};
    for (const auto& [name, path] : kVariantLibraries) {
      if (!name) break;
      const Library& h = handles.emplace_back(path);
      if (!h) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, h.error().c_str());
        std::abort();
      }
      auto sym = [&h](const char* s) { return h.symbol(s); };
      loaded.push_back(Impl{name, reinterpret_cast<LassoFn>(sym("lassoC")),
                            reinterpret_cast<SeqFn>(sym("yseqlogconstructor")),
                            reinterpret_cast<RowFn>(sym("maxRow")), reinterpret_cast<RowFn>(sym("rowCumsum")),
                            reinterpret_cast<RowFn>(sym("rowCumprod"))});
      v.push_back(&loaded.back());
    }
    return v;
  }();
  return all;
}

// Every library, then the reference.
inline const std::vector<const Impl*>& implementations() {
  static const std::vector<const Impl*> all = [] {
    std::vector<const Impl*> v = libraries();
    v.push_back(&kReference);
    return v;
  }();
  return all;
}

inline const char* row_name(Row r) {
  return r == Row::kMax ? "maxRow" : r == Row::kCumsum ? "rowCumsum" : "rowCumprod";
}

}  // namespace nalt_test

#endif
