#include "nalt_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace nalt {

index_t last_level_cache_bytes() {
  constexpr index_t kAssumed = index_t{32} << 20;
#if defined(__x86_64__) || defined(__i386__)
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
#endif
  return kAssumed;
}

}  // namespace nalt
