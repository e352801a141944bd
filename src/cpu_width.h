// Which vector width the calling x86 CPU and its operating system support,
// as a function of the CPUID and XGETBV words alone, so that every CPU can
// be put to it in a test.
#ifndef NALT_CPU_WIDTH_H
#define NALT_CPU_WIDTH_H

namespace nalt {

enum class Width { kBaseline, kAvx2, kAvx512 };

// The words the choice reads.  xcr0 is 0 where OSXSAVE is clear (XGETBV
// would fault), leaf7Ebx 0 where maxLeaf is below 7.
struct CpuWords {
  unsigned maxLeaf;   // CPUID 0, EAX
  unsigned leaf1Ecx;  // CPUID 1, ECX
  unsigned xcr0;      // XGETBV 0, EAX
  unsigned leaf7Ebx;  // CPUID 7.0, EBX
};

constexpr unsigned kOsxsaveBit = 1u << 27, kAvxBit = 1u << 28;  // CPUID 1, ECX
constexpr unsigned kAvx2Bit = 1u << 5, kAvx512FBit = 1u << 16;  // CPUID 7.0, EBX
// XCR0: the SSE and AVX state; the mask registers and the upper halves and
// upper sixteen of the 512-bit registers.
constexpr unsigned kAvxState = 0x6, kAvx512State = 0xe0;

// AVX2 needs AVX with the operating system saving its state; AVX-512F needs
// AVX2 as well, and the operating system saving the 512-bit state too.
inline __attribute__((always_inline)) constexpr Width width_of(const CpuWords& w) {
  if (w.maxLeaf < 7) return Width::kBaseline;
  if ((w.leaf1Ecx & kOsxsaveBit) == 0 || (w.leaf1Ecx & kAvxBit) == 0) return Width::kBaseline;
  if ((w.xcr0 & kAvxState) != kAvxState || (w.leaf7Ebx & kAvx2Bit) == 0) return Width::kBaseline;
  if ((w.leaf7Ebx & kAvx512FBit) != 0 && (w.xcr0 & kAvx512State) == kAvx512State) return Width::kAvx512;
  return Width::kAvx2;
}

}  // namespace nalt

#endif
