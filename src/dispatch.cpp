// Which instruction set's entry points the host gets: the widest the
// library has and the calling CPU and its operating system support.
#include "nalt_kernels.h"

#if defined(NALT_HAVE_AVX2) || defined(NALT_HAVE_AVX512)
#include <cpuid.h>

namespace nalt {
namespace {

enum Width { kBaseline, kAvx2, kAvx512 };

// AVX2, and AVX-512F on top, each with the operating system saving the
// registers it needs across context switches (XCR0 bits 1 and 2, SSE and
// AVX state; bits 5 to 7, the mask registers and the upper halves and
// upper sixteen of the 512-bit registers).
NALT_UNINSTRUMENTED Width cpu_width() {
  // The macros only, which expand to the instruction: a function of
  // cpuid.h that the compiler left out of line would be instrumented.
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid(0, a, b, c, d);
  if (a < 7) return kBaseline;
  __cpuid(1, a, b, c, d);
  constexpr unsigned kOsxsave = 1u << 27, kAvx = 1u << 28;
  if ((c & kOsxsave) == 0 || (c & kAvx) == 0) return kBaseline;
  unsigned xcr0 = 0, high = 0;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(high) : "c"(0));
  if ((xcr0 & 0x6) != 0x6) return kBaseline;
  __cpuid_count(7, 0, a, b, c, d);
  constexpr unsigned kAvx2Bit = 1u << 5, kAvx512F = 1u << 16;
  if ((b & kAvx2Bit) == 0) return kBaseline;
  return (b & kAvx512F) != 0 && (xcr0 & 0xe0) == 0xe0 ? kAvx512 : kAvx2;
}

}  // namespace

const EntryPoints& widest_entry_points() {
  [[maybe_unused]] const Width width = cpu_width();
#if defined(NALT_HAVE_AVX512)
  if (width == kAvx512) return avx512::kEntryPoints;
#endif
#if defined(NALT_HAVE_AVX2)
  if (width >= kAvx2) return avx2::kEntryPoints;
#endif
  return baseline::kEntryPoints;
}

}  // namespace nalt

#endif
