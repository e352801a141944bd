// Which instruction set's kernels run: the widest the calling CPU and its
// operating system support.
#include "nalt_kernels.h"

#if defined(NALT_HAVE_AVX2)
#include <cpuid.h>

#include <atomic>
#endif

namespace nalt {

#if defined(NALT_HAVE_AVX2)
namespace {

// AVX2, with the operating system saving the vector registers (XCR0 bits
// 1 and 2: SSE and AVX state) across context switches.
bool cpu_has_avx2() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (static_cast<unsigned>(__get_cpuid_max(0, nullptr)) < 7) return false;
  __cpuid(1, a, b, c, d);
  constexpr unsigned kOsxsave = 1u << 27, kAvx = 1u << 28;
  if ((c & kOsxsave) == 0 || (c & kAvx) == 0) return false;
  unsigned xcr0 = 0, high = 0;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(high) : "c"(0));
  if ((xcr0 & 6) != 6) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & (1u << 5)) != 0;
}

const Kernels* choose() {
#if defined(NALT_FORCE_BASELINE)  // a test build: the baseline kernels on any CPU
  constexpr bool kForced = true;
#else
  constexpr bool kForced = false;
#endif
  return !kForced && cpu_has_avx2() ? &avx2::kKernels : &baseline::kKernels;
}

}  // namespace

const Kernels& kernels() {
  // Constant-initialised, so no constructor runs at load time.  Calls that
  // race on the first use each find the same table and store the same
  // pointer; later calls read it without asking the CPU again.
  static std::atomic<const Kernels*> chosen{nullptr};
  const Kernels* k = chosen.load(std::memory_order_relaxed);
  if (!k) {
    k = choose();
    chosen.store(k, std::memory_order_relaxed);
  }
  return *k;
}

#else

const Kernels& kernels() { return baseline::kKernels; }

#endif

}  // namespace nalt
