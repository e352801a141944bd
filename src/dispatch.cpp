// Which instruction set's entry points the host gets: the widest the
// library has and the calling CPU and its operating system support.
#include "nalt_kernels.h"

#if defined(NALT_HAVE_AVX2) || defined(NALT_HAVE_AVX512)
#include <cpuid.h>

#include "cpu_width.h"

namespace nalt {
namespace {

// The CPU's words, XGETBV only where OSXSAVE says it may run.
NALT_UNINSTRUMENTED CpuWords cpu_words() {
  // The macros only, which expand to the instruction: a function of
  // cpuid.h that the compiler left out of line would be instrumented.
  CpuWords w{};
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid(0, a, b, c, d);
  w.maxLeaf = a;
  if (w.maxLeaf < 1) return w;
  __cpuid(1, a, b, c, d);
  w.leaf1Ecx = c;
  if ((c & kOsxsaveBit) != 0) {
    unsigned high = 0;
    __asm__("xgetbv" : "=a"(w.xcr0), "=d"(high) : "c"(0));
  }
  if (w.maxLeaf >= 7) {
    __cpuid_count(7, 0, a, b, c, d);
    w.leaf7Ebx = b;
  }
  return w;
}

}  // namespace

const EntryPoints& widest_entry_points() {
  [[maybe_unused]] const Width width = width_of(cpu_words());
#if defined(NALT_HAVE_AVX512)
  if (width == Width::kAvx512) return avx512::kEntryPoints;
#endif
#if defined(NALT_HAVE_AVX2)
  if (width != Width::kBaseline) return avx2::kEntryPoints;
#endif
  return baseline::kEntryPoints;
}

}  // namespace nalt

#endif
