// maxRow over a matrix of more than 2^31 elements, where only values past
// position 2^31 decide the results: a position computed in 32 bits would
// read the wrong element or fault.  The matrix is a sparse anonymous
// mapping, so it costs little real memory.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>

#include "nalt.h"
#include "support.h"

namespace nalt_test {
namespace {

TEST(LargeMatrix, MaxRowAddressesPastTwoToThe31) {
  const std::int32_t rows = 1 << 20, cols = 2049;
  const std::size_t n = static_cast<std::size_t>(rows) * cols;  // 2^31 + 2^20
  const std::size_t bytes = n * sizeof(double);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) GTEST_SKIP() << "cannot map " << bytes << " bytes";
  madvise(p, bytes, MADV_HUGEPAGE);
  double* mat = static_cast<double*>(p);

  // Every element is +0 but those of the last column, all of them past
  // position 2^31: row i's maximum is i + 1 there.
  const std::size_t last = static_cast<std::size_t>(cols - 1) * rows;
  ASSERT_GE(last, std::size_t{1} << 31);
  for (std::int32_t i = 0; i < rows; ++i) mat[last + i] = i + 1.0;

  std::vector<double> rowMax(rows, kSentinel), want(rows);
  maxRow(mat, &rows, &cols, rowMax.data());
  munmap(p, bytes);
  for (std::int32_t i = 0; i < rows; ++i) want[i] = i + 1.0;
  EXPECT_EQ(first_difference(want, rowMax), "");
}

}  // namespace
}  // namespace nalt_test
