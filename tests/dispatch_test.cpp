// The choice of instruction set, from the CPUID and XGETBV words of CPUs
// and operating systems of every kind: a wider set only where the CPU has
// it and the operating system saves its registers.
#include <gtest/gtest.h>

#include "cpu_width.h"

namespace nalt_test {
namespace {

using nalt::CpuWords;
using nalt::Width;

constexpr unsigned kSse = 0x1, kAvxState = 0x6, kAvx512State = 0xe0;
constexpr unsigned kLeaf1Avx = nalt::kOsxsaveBit | nalt::kAvxBit;
constexpr unsigned kAvx2 = nalt::kAvx2Bit, kAvx512F = nalt::kAvx2Bit | nalt::kAvx512FBit;

struct CpuCase {
  const char* name;
  CpuWords words;
  Width want;
};

// clang-format off
const CpuCase kCpus[] = {
    {"an SSE2-only CPU", {13, 0, 0, 0}, Width::kBaseline},
    {"a CPU without leaf 7", {6, kLeaf1Avx, kSse | kAvxState, 0}, Width::kBaseline},
    {"AVX without OSXSAVE", {13, nalt::kAvxBit, 0, kAvx512F}, Width::kBaseline},
    {"OSXSAVE without AVX", {13, nalt::kOsxsaveBit, kSse | kAvxState, kAvx512F}, Width::kBaseline},
    {"AVX2 without the OS saving the AVX state", {13, kLeaf1Avx, kSse, kAvx2}, Width::kBaseline},
    {"AVX2 with only half the AVX state saved", {13, kLeaf1Avx, kSse | 0x2, kAvx2}, Width::kBaseline},
    {"AVX without AVX2", {13, kLeaf1Avx, kSse | kAvxState, 0}, Width::kBaseline},
    {"AVX2", {13, kLeaf1Avx, kSse | kAvxState, kAvx2}, Width::kAvx2},
    {"AVX2 with the 512-bit state saved but no AVX-512F", {13, kLeaf1Avx, kSse | kAvxState | kAvx512State, kAvx2},
     Width::kAvx2},
    {"AVX-512F without the OS saving its state", {13, kLeaf1Avx, kSse | kAvxState, kAvx512F}, Width::kAvx2},
    {"AVX-512F with the mask state alone", {13, kLeaf1Avx, kSse | kAvxState | 0x20, kAvx512F}, Width::kAvx2},
    {"AVX-512F without AVX2", {13, kLeaf1Avx, kSse | kAvxState | kAvx512State, nalt::kAvx512FBit},
     Width::kBaseline},
    {"AVX-512F", {13, kLeaf1Avx, kSse | kAvxState | kAvx512State, kAvx512F}, Width::kAvx512},
    // Leaf 7 is the highest leaf the choice reads, so a CPU stopping there has it.
    {"AVX-512F with leaf 7 the highest", {7, kLeaf1Avx, kSse | kAvxState | kAvx512State, kAvx512F},
     Width::kAvx512},
    {"AVX2 with leaf 7 the highest", {7, kLeaf1Avx, kSse | kAvxState, kAvx2}, Width::kAvx2},
    {"AVX-512F with every other bit set", {~0u, ~0u, ~0u, ~0u}, Width::kAvx512},
};
// clang-format on

TEST(Dispatch, WidthOfEachKindOfCpu) {
  for (const CpuCase& c : kCpus) EXPECT_EQ(nalt::width_of(c.words), c.want) << c.name;
}

}  // namespace
}  // namespace nalt_test
