// Arrays flush against an inaccessible page, at their end or at their
// start, and arrays no call may touch: a read or write past the positions
// a call may touch faults.
#ifndef NALT_TESTS_GUARDED_H
#define NALT_TESTS_GUARDED_H

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform.h"

namespace nalt_test {

inline const std::size_t kPage = pages::size();

// One mapping: an inaccessible page, the array's pages, an inaccessible page.
class Guarded {
 public:
  enum Flush { kAtEnd, kAtStart };

  Guarded(std::size_t bytes, Flush flush) {
    const std::size_t inner = (bytes + kPage - 1) / kPage * kPage;
    size_ = inner + 2 * kPage;
    base_ = pages::reserve(size_);
    if (!base_) std::abort();
    inner_ = inner;
    if (inner > 0 && !pages::set(base_ + kPage, inner, pages::Access::kReadWrite)) std::abort();
    data_ = flush == kAtEnd ? base_ + kPage + inner - bytes : base_ + kPage;
  }
  // An array no call may touch: a pointer into an inaccessible page.
  static std::unique_ptr<Guarded> none() { return std::make_unique<Guarded>(0, kAtStart); }

  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;
  ~Guarded() { pages::release(base_, size_); }

  template <class T>
  T* as() const {
    return reinterpret_cast<T*>(data_);
  }
  void read_only() {
    if (inner_ > 0 && !pages::set(base_ + kPage, inner_, pages::Access::kRead)) std::abort();
  }

 private:
  char* base_;
  char* data_;
  std::size_t size_, inner_;
};

using GuardPtr = std::unique_ptr<Guarded>;

template <class T>
inline GuardPtr guarded(const std::vector<T>& v, Guarded::Flush flush, bool readOnly) {
  auto g = std::make_unique<Guarded>(v.size() * sizeof(T), flush);
  if (!v.empty()) std::memcpy(g->template as<char>(), v.data(), v.size() * sizeof(T));
  if (readOnly) g->read_only();
  return g;
}

}  // namespace nalt_test

#endif
