#include "nalt_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>

#include <atomic>
#include <cstdint>
#endif

namespace nalt {
namespace {

constexpr index_t kAssumed = kAssumedCacheBytes;

#if defined(__x86_64__) || defined(__i386__)
index_t ask_cpu() {
  // The deterministic cache parameters: CPUID leaf 4 on Intel, 0x8000001D
  // on AMD and Hygon, one sub-leaf per cache, the third (index 3) being the
  // L3 where there is one.  Each CPUID may trap to a hypervisor, so only the
  // sub-leaves needed are asked.
  unsigned a = 0, b = 0, c = 0, d = 0;
  // (__get_cpuid_max is unsigned in GCC's <cpuid.h>, int in clang's.)
  const auto maxLeaf = static_cast<unsigned>(__get_cpuid_max(0, &b));
  unsigned leaf = 4;
  if (b == signature_AMD_ebx || b == 0x6f677948u /* "Hygo" */) {
    if (static_cast<unsigned>(__get_cpuid_max(0x80000000u, nullptr)) < 0x8000001du) return kAssumed;
    leaf = 0x8000001du;
  } else if (maxLeaf < 4) {
    return kAssumed;
  }
  for (unsigned sub = 3; sub >= 1; --sub) {
    __cpuid_count(leaf, sub, a, b, c, d);
    const unsigned type = a & 0x1f;  // 1 data, 2 instruction, 3 unified; 0 none
    if (type != 1 && type != 3) continue;
    const index_t ways = ((b >> 22) & 0x3ff) + 1, partitions = ((b >> 12) & 0x3ff) + 1;
    const index_t line = (b & 0xfff) + 1, sets = index_t{c} + 1;
    return ways * partitions * line * sets;
  }
  return kAssumed;
}
#endif

}  // namespace

index_t last_level_cache_bytes() {
#if defined(__x86_64__) || defined(__i386__)
  // Asked once: under a hypervisor each CPUID traps, at the cost of a few
  // microseconds.  Constant-initialised, so no constructor runs
  // at load time; calls that race on the first use each store the same
  // value.  Kept in KiB, so that the atomic is one word on every target.
  static std::atomic<std::uint32_t> kib{0};
  std::uint32_t k = kib.load(std::memory_order_relaxed);
  if (k == 0) {
    k = static_cast<std::uint32_t>(ask_cpu() >> 10);
    kib.store(k, std::memory_order_relaxed);
  }
  return index_t{k} << 10;
#else
  return kAssumed;
#endif
}

}  // namespace nalt
