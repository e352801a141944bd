// maxRow, rowCumsum, rowCumprod: the worked matrices, the NaN and signed
// zero rules, empty shapes, and results written over the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "guarded.h"
#include "impls.h"
#include "path_cases.h"
#include "random_values.h"
#include "support.h"

namespace nalt_test {
namespace {

struct RowCase {
  const char* name;
  Row routine;
  int32_t nRow, nCol;
  std::vector<double> mat;   // empty: must not be read (null pointer)
  std::vector<double> want;  // kSentinel where not written
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

// rows (1, 3, -4) and (-2, 5, 0.5)
const std::vector<double> kMat{1, -2, 3, 5, -4, 0.5};

// n copies of x but for position at, which holds y.
std::vector<double> all_but(std::size_t n, double x, std::size_t at, double y) {
  std::vector<double> v(n, x);
  v[at] = y;
  return v;
}

// clang-format off
const RowCase kRowCases[] = {
    {"max of the worked matrix", Row::kMax, 2, 3, kMat, {3, 5}},
    {"cumsum of the worked matrix", Row::kCumsum, 2, 3, kMat, {1, -2, 4, 3, 0, 3.5}},
    {"cumprod of the worked matrix", Row::kCumprod, 2, 3, kMat, {1, -2, 3, -10, -12, -5}},
    // rows (NaN, 1, 2), (1, NaN, 3), (-0, +0, +0), (+0, -0, -0)
    {"max keeps a leading NaN, skips later ones, keeps the first zero", Row::kMax, 4, 3,
     {kNaN, 1, -0.0, 0.0, 1, kNaN, 0.0, -0.0, 2, 3, 0.0, -0.0}, {kNaN, 3, -0.0, 0.0}},
    // rows (NaN, 1, ..., 7) and (NaN, 9, ..., 3): every row of the vector starts with a NaN,
    // and no maximum is zero
    {"max keeps a leading NaN in every row of two", Row::kMax, 2, 8,
     {kNaN, kNaN, 1, 9, 2, 8, 3, 7, 4, 6, 5, 5, 6, 4, 7, 3}, {kNaN, kNaN}},
    // row 0's only zero is its last element, in the positions after the last whole vector
    {"max keeps a single -0 among the last positions", Row::kMax, 3, 65,
     all_but(3 * 65, -1.0, 3 * 64, -0.0), {-0.0, -1.0, -1.0}},
    {"max of one column copies it", Row::kMax, 3, 1, {-0.0, kNaN, -kInf}, {-0.0, kNaN, -kInf}},
    {"max of empty rows is -Inf without reading mat", Row::kMax, 2, 0, {}, {-kInf, -kInf}},
    {"max of negative width is -Inf", Row::kMax, 1, INT32_MIN, {}, {-kInf}},
    {"cumsum turns a leading -0 into +0", Row::kCumsum, 1, 2, {-0.0, -0.0}, {0.0, 0.0}},
    {"cumprod keeps -0", Row::kCumprod, 1, 2, {-0.0, -0.0}, {-0.0, 0.0}},
    {"cumsum: NaN spreads, opposite infinities give NaN", Row::kCumsum, 2, 3,
     {1, kInf, kNaN, 1, 2, -kInf}, {1, kInf, kNaN, kInf, kNaN, kNaN}},
    {"cumprod: zero times infinity is NaN", Row::kCumprod, 1, 3, {0.0, kInf, 2}, {0.0, kNaN, kNaN}},
    {"cumsum of empty rows writes nothing", Row::kCumsum, 2, 0, {}, {kSentinel, kSentinel}},
    {"cumprod of negative width writes nothing", Row::kCumprod, 2, -3, {}, {kSentinel}},
    {"cumprod of 100 rows and no columns reads and writes nothing", Row::kCumprod, 100, 0, {},
     std::vector<double>(100, kSentinel)},
    {"cumsum of 100 rows and no columns reads and writes nothing", Row::kCumsum, 100, 0, {},
     std::vector<double>(100, kSentinel)},
    {"max with no rows writes nothing", Row::kMax, 0, 3, {}, {kSentinel}},
    {"cumsum with negative rows writes nothing", Row::kCumsum, -1, 3, {}, {kSentinel}},
    {"cumprod with no rows writes nothing", Row::kCumprod, INT32_MIN, 3, {}, {kSentinel}},
};
// clang-format on

class RowCases : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowCases, SeparateAndInPlace) {
  const RowCase& c = GetParam();
  for (const Impl* impl : implementations())
    for (bool inPlace : {false, true}) {
      if (inPlace && c.mat.size() < c.want.size()) continue;  // nothing to alias
      SCOPED_TRACE(std::string(impl->name) + (inPlace ? ", output = mat" : ", separate output"));
      std::vector<double> mat = c.mat, out(c.want.size(), kSentinel);
      double* dst = inPlace ? mat.data() : out.data();
      impl->row(c.routine)(mat.empty() ? nullptr : mat.data(), &c.nRow, &c.nCol, dst);
      EXPECT_EQ(first_difference(c.want.data(), dst, c.want.size()), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Worked, RowCases, ::testing::ValuesIn(kRowCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// What a fault reports: the case being run.
char g_rowCase[256];

// Checks routine on mat (nRow x nCol) in every library against the
// reference, into a separate output and over mat itself.  Every array lies
// flush against an inaccessible page at its end, the input read-only where
// it is not the output, and for inputs up to 1 MiB a second time flush at
// its start: a read or a write past the matrix faults, whichever path its
// shape takes.
void expect_like_reference(Row routine, int32_t nRow, int32_t nCol, const std::vector<double>& mat) {
  std::vector<double> want(routine == Row::kMax ? static_cast<std::size_t>(nRow) : mat.size());
  kReference.row(routine)(mat.data(), &nRow, &nCol, want.data());
  const bool small = mat.size() * sizeof(double) <= (std::size_t{1} << 20);
  FaultReport report(g_rowCase);
  for (const Impl* lib : libraries())
    for (Guarded::Flush flush : {Guarded::kAtEnd, Guarded::kAtStart})
      for (bool inPlace : {false, true}) {
        if (flush == Guarded::kAtStart && !small) continue;
        std::snprintf(g_rowCase, sizeof g_rowCase, "%s %s, %d x %d, %s, %s", lib->name, row_name(routine), nRow,
                      nCol, inPlace ? "output = mat" : "separate output",
                      flush == Guarded::kAtEnd ? "flush at end" : "flush at start");
        SCOPED_TRACE(g_rowCase);
        GuardPtr in = guarded(mat, flush, !inPlace);
        GuardPtr out = inPlace ? nullptr : guarded(std::vector<double>(want.size(), kSentinel), flush, false);
        double* dst = inPlace ? in->as<double>() : out->as<double>();
        lib->row(routine)(in->as<double>(), &nRow, &nCol, dst);
        EXPECT_EQ(first_difference(want.data(), dst, want.size()), "");
      }
}

// Rows built for the tie and NaN rules, row i by i % 4: (-0, +0, +0, ...)
// gives -0; (+0, -0, -0, ...) gives +0; (NaN, 1, 1, ...) gives NaN;
// (-1, NaN, +0, -0, NaN, -0, ...) gives +0 from 3 columns on, -1 below.
// With a single column each row is its first value.
std::vector<double> tie_rows(int32_t nRow, int32_t nCol, std::vector<double>& want) {
  std::vector<double> mat(static_cast<std::size_t>(nRow) * nCol);
  want.assign(nRow, 0.0);
  for (int32_t i = 0; i < nRow; ++i)
    for (int32_t j = 0; j < nCol; ++j) {
      double x;
      switch (i % 4) {
        case 0: x = j == 0 ? -0.0 : 0.0; break;
        case 1: x = j == 0 ? 0.0 : -0.0; break;
        case 2: x = j == 0 ? kNaN : 1.0; break;
        default: x = j == 0 ? -1.0 : j % 2 == 1 ? kNaN : j == 2 ? 0.0 : -0.0; break;
      }
      mat[i + static_cast<std::size_t>(j) * nRow] = x;
    }
  for (int32_t i = 0; i < nRow; ++i) {
    const double first[] = {-0.0, 0.0, kNaN, -1.0};
    want[i] = nCol == 1 || i % 4 != 3 ? first[i % 4] : nCol >= 3 ? 0.0 : -1.0;
  }
  return mat;
}

// Ties of signed zeros and NaNs in and after column 0, on a shape for each
// of maxRow's paths: one column (copied a double at a time, by a sweep, by
// memcpy); narrow rows, a double each (3 x 5) and in vectors (8, 64);
// blocks in registers (13, 195 x 20); passes of eight columns with a
// scalar tail (2051 x 9, 5003 x 20); passes of four over mid-length columns
// (300 x 100, under AVX-512 storage order); storage order, its last vector
// over positions the one before takes or not (1001 x 20, 1000 x 20); one
// column a pass past the L2 cache (300 x 600, under AVX-512 storage order)
// and past 8 MiB (300 x 4000); one block of 16 vectors past the L1 cache
// (128 x 64); a vector of rows across few columns (501 x 9, 4001 x 11).
// Each is compared with the rule, not with another implementation.
TEST(MaxRow, TiesAndNaNsOnEveryPath) {
  const std::pair<int32_t, int32_t> shapes[] = {{5, 1},     {1001, 1},  {8192, 1},    {3, 5},    {8, 5},
                                                {64, 5},    {13, 5},    {195, 20},    {2051, 9}, {5003, 20},
                                                {300, 100}, {300, 600}, {300, 4000}, {1000, 2},   {128, 64},
                                                {1001, 20}, {1000, 20}, {501, 9},    {4001, 11}};
  for (const auto& [nRow, nCol] : shapes) {
    std::vector<double> want;
    const std::vector<double> mat = tie_rows(nRow, nCol, want);
    for (const Impl* lib : implementations())
      for (bool inPlace : {false, true}) {
        SCOPED_TRACE(std::string(lib->name) + ", " + std::to_string(nRow) + " x " + std::to_string(nCol) +
                     (inPlace ? ", rowMax = mat" : ""));
        std::vector<double> in = mat, out(nRow, kSentinel);
        double* dst = inPlace ? in.data() : out.data();
        lib->max(in.data(), &nRow, &nCol, dst);
        EXPECT_EQ(first_difference(want.data(), dst, want.size()), "");
      }
  }
}

// Rows of nCol columns built for the first-zero and NaN rules: two zeros
// of each sign in either order at the first, second, middle and last
// columns, among -1s or NaNs; a NaN in column 0 before zeros and
// infinities; -Inf alone; NaN after -Inf before +Inf; a row all NaN after
// column 0.
std::vector<std::vector<double>> tie_orders(int32_t nCol) {
  std::vector<std::vector<double>> rows;
  std::vector<int32_t> at = {0, 1, nCol / 2, nCol - 2, nCol - 1};
  at.erase(std::remove_if(at.begin(), at.end(), [&](int32_t c) { return c < 0 || c >= nCol; }), at.end());
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  for (const double filler : {-1.0, kNaN})
    for (std::size_t a = 0; a < at.size(); ++a)
      for (std::size_t b = a + 1; b < at.size(); ++b)
        for (const double first : {0.0, -0.0})
          for (const double second : {0.0, -0.0}) {
            std::vector<double> row(nCol, filler);
            row[at[a]] = first;
            row[at[b]] = second;
            rows.push_back(row);
          }
  auto row_of = [&](std::initializer_list<double> head, double rest) {
    std::vector<double> row(nCol, rest);
    std::size_t j = 0;
    for (double x : head)
      if (j < row.size()) row[j++] = x;
    return row;
  };
  rows.push_back(row_of({kNaN, 0.0, -0.0, kInf}, -0.0));
  rows.push_back(row_of({-kInf}, -kInf));
  rows.push_back(row_of({-kInf, kNaN}, kInf));
  rows.push_back(row_of({2.0}, kNaN));
  rows.push_back(row_of({-0.0}, kNaN));
  return rows;
}

// nRow rows of nCol columns, row i being rows[(r0 + i) % rows.size()].
std::vector<double> matrix_of_rows(const std::vector<std::vector<double>>& rows, std::size_t r0, int32_t nRow,
                                   int32_t nCol) {
  std::vector<double> mat(static_cast<std::size_t>(nRow) * nCol);
  for (int32_t i = 0; i < nRow; ++i)
    for (int32_t j = 0; j < nCol; ++j)
      mat[i + static_cast<std::size_t>(j) * nRow] = rows[(r0 + i) % rows.size()][j];
  return mat;
}

// Narrow rows go into several accumulators per row, each taking some of
// the row's positions, and the first zero, a NaN in column 0 and the
// passed-over NaNs follow from them and column 0.  The rows of
// tie_orders(), in every shape of 1 to 8 rows and of 16 and 64 (each
// accumulator's share and the positions after the last step).  Guarded,
// separate and in place, on every build, against the reference.
TEST(MaxRow, NarrowRowsTiesInEveryOrder) {
  for (const int32_t nCol : {1, 2, 5, 9, 31, 64, 257, 1000}) {
    const std::vector<std::vector<double>> rows = tie_orders(nCol);
    for (const int32_t nRow : {1, 2, 3, 4, 5, 6, 7, 8, 16, 64})
      for (std::size_t r0 = 0; r0 < rows.size(); r0 += nRow)
        expect_like_reference(Row::kMax, nRow, nCol, matrix_of_rows(rows, r0, nRow, nCol));
  }
}

// A vector of rows across 8 to 11 columns (64-byte vectors) takes each
// column into an accumulator of its own or, past the eighth, into one of
// the first ones again, and the rules follow as for narrow rows.  The rows
// of tie_orders() in turn down tall matrices within the L1 cache (501
// rows) and past it (4096 rows, and 4001, whose last vector is over rows
// of the one before).
TEST(MaxRow, AcrossColumnsTiesInEveryOrder) {
  if (!cpu_has_avx512()) GTEST_SKIP() << "no AVX-512 here: nothing goes across the columns";
  for (const int32_t nCol : {8, 9, 11}) {
    const std::vector<std::vector<double>> rows = tie_orders(nCol);
    for (const int32_t nRow : {501, 4096, 4001})
      expect_like_reference(Row::kMax, nRow, nCol, matrix_of_rows(rows, 0, nRow, nCol));
  }
}

// Row counts that are multiples of the vector width, up to eight vectors
// (16 rows under SSE2, 32 under AVX2, 64 under AVX-512), keep all their
// running values in registers; 72 rows do not under any.  NaNs,
// infinities and signed zeros among the values; separate and in place.
TEST(Rows, RunningValuesInRegisters) {
  Rng rng(20261225);
  for (const int32_t nRow : {16, 24, 32, 40, 48, 56, 64, 72})
    for (const Row routine : {Row::kMax, Row::kCumsum, Row::kCumprod}) {
      const int32_t nCol = 37;
      expect_like_reference(routine, nRow, nCol, draw_values(rng, static_cast<std::size_t>(nRow) * nCol));
    }
}

// Blocks of rows keep their running values in registers: a matrix of one
// block (13, 30, 43, 63 rows; in maxRow under AVX-512 also 67, 100 and 128,
// in one block of up to 16 vectors), and several blocks in cache (33, 67,
// 131, 141, 195 rows; in maxRow 1000 rows of 40 columns too).  The last vector
// of a block ends at its last row, over rows the vector before it takes
// (13, 43, 141, 1000).  Where fewer rows than a vector's width are left for
// the last block, maxRow takes them in a vector over rows of the block
// before (195 rows under AVX2 and AVX-512), the running sums and products
// from the block before (33 rows under SSE2 and AVX2; 67, 131 and 195
// under AVX2 and AVX-512).  In the test builds that always stream, the
// running sums and products of one block stream from the registers: of an
// odd row count (13, 43) each column at the other alignment modulo 16 from
// the one before, and its last vector at the other from its first; of 30
// rows all at one; 63 rows under AVX-512 take ordinary stores.  5 columns
// end in a column of their own.  NaNs, infinities and signed zeros among the
// values, also when the output is mat.
TEST(Rows, BlocksInRegisters) {
  Rng rng(20261226);
  for (const Row routine : {Row::kMax, Row::kCumsum, Row::kCumprod})
    for (const int32_t nRow : {13, 30, 33, 43, 63, 67, 100, 128, 131, 141, 195, 1000})
      for (const int32_t nCol : {5, 40})
        expect_like_reference(routine, nRow, nCol, draw_values(rng, static_cast<std::size_t>(nRow) * nCol));
}

// Matrices of one block in registers about the L1 cache's size, 48 to
// 72 KiB: rows of whole vectors (128, 104, 64, 16), 100 rows (the last
// vector over rows of the one before) and 13, and 8 rows (narrow rows).
// NaNs, infinities and signed zeros among the values, separate and in
// place.
TEST(MaxRow, OneBlockJustPastTheL1Cache) {
  if (!cpu_has_avx512()) GTEST_SKIP() << "no AVX-512 here: no block of 16 vectors";
  Rng rng(20270102);
  for (const auto& [nRow, nCol] : {std::pair<int32_t, int32_t>{128, 64},
                                   {104, 70},
                                   {64, 100},
                                   {16, 450},
                                   {100, 70},
                                   {13, 500},
                                   {8, 800},
                                   {128, 48},
                                   {128, 72}})
    expect_like_reference(Row::kMax, nRow, nCol, draw_values(rng, static_cast<std::size_t>(nRow) * nCol));
}

// Matrices of one block go through their columns one at a time past the L2
// cache where their columns are of 129 to 2047 rows (1500 rows, 12 MiB), and
// where short columns make them too large to stay in the last-level cache
// (203 rows, 64 MiB); smaller ones in registers (above) or several columns
// at a time.  A single column is copied: by a sweep whose last vector
// overlaps the one before it (1001 rows), by the C library above 32 KiB
// (1 MiB; streamed in the test builds that always stream).  All keep the
// rules above, NaNs and signed zeros included, also when rowMax is mat.
TEST(MaxRow, ColumnsOneAtATime) {
  Rng rng(20261224);
  constexpr std::int64_t kMiB = std::int64_t{1} << 20;
  for (const auto& [nRow, nCol] : {std::pair<int32_t, int32_t>{203, 64 * kMiB / 8 / 203},
                                   {1500, 12 * kMiB / 8 / 1500},
                                   {1001, 1},
                                   {kMiB / 8, 1}})
    expect_like_reference(Row::kMax, nRow, nCol, draw_values(rng, static_cast<std::size_t>(nRow) * nCol));
}

// Running sums and products in cache of 16 columns or more (under AVX-512
// also fewer, of a multiple of 8 rows) go a block of rows at a time, the
// blocks of equal size, a multiple of the vector width but for the last,
// and at least 1024 rows: 2048 rows in two, 2049 in two whose last is
// shorter and ends in a scalar tail, 5001 in four, 2056 of 5 columns in
// 1032 and 1024; 2047 rows and 15 columns of 4097 go in whole columns.
// Separate and in place.
TEST(RowCum, BlocksOfRowsInCache) {
  Rng rng(20261227);
  for (const Row routine : {Row::kCumsum, Row::kCumprod})
    for (const auto& [nRow, nCol] :
         {std::pair<int32_t, int32_t>{2048, 16}, {2049, 17}, {5001, 20}, {2056, 5}, {2047, 16}, {4097, 15}})
      expect_like_reference(routine, nRow, nCol, draw_values(rng, static_cast<std::size_t>(nRow) * nCol));
}

// From 512 KiB the running sums and products in storage order also load
// each column's input a few lines ahead, and never past the matrix: 512
// rows of 1024 columns in whole columns, 256 of 256 (512 KiB), 2049 rows
// of 130 in two blocks, and 301 rows of 900, whose last column would reach
// past the end of mat.  Separate and in place.
TEST(RowCum, LoadsAheadInStorageOrder) {
  Rng rng(20261226);
  for (const Row routine : {Row::kCumsum, Row::kCumprod})
    for (const auto& [nRow, nCol] :
         {std::pair<int32_t, int32_t>{512, 1024}, {256, 256}, {2049, 130}, {301, 900}})
      expect_like_reference(routine, nRow, nCol, draw_values(rng, static_cast<std::size_t>(nRow) * nCol));
}

// One and two columns of 8 MiB or more, past the size below which the
// entry takes them without asking the cache's size: each row through its
// columns at once, with ordinary stores in the last-level cache and
// streamed past it.  Separate and in place.
TEST(RowCum, FewColumnsPastEightMiB) {
  Rng rng(20270101);
  for (const Row routine : {Row::kCumsum, Row::kCumprod})
    for (const auto& [nRow, nCol] : {std::pair<int32_t, int32_t>{1500000, 1}, {600001, 2}})
      expect_like_reference(routine, nRow, nCol, draw_values(rng, static_cast<std::size_t>(nRow) * nCol));
}

// A shape for each traversal of the running sums and products
// (path_cases.h), each against the reference in guarded mappings, separate
// and in place (which never streams).
TEST(RowCum, EveryPath) {
  Rng rng(20270102);
  for (const PathCase& c : paths::kRowCum) {
    SCOPED_TRACE(c.path);
    const std::vector<double> mat = draw_values(rng, static_cast<std::size_t>(c.nRow) * c.nCol);
    for (const Row routine : {Row::kCumsum, Row::kCumprod}) expect_like_reference(routine, c.nRow, c.nCol, mat);
  }
}

// The same for maxRow.
TEST(MaxRow, EveryPath) {
  Rng rng(20270103);
  for (const PathCase& c : paths::kMaxRow) {
    SCOPED_TRACE(c.path);
    expect_like_reference(Row::kMax, c.nRow, c.nCol,
                          draw_values(rng, static_cast<std::size_t>(c.nRow) * c.nCol));
  }
}

// Every column is the maximum of some row at the end of the matrix, where
// the traversals take their last vector of each column apart: row i's
// maximum is in column i % nCol, so a column that one of them misses or
// takes for the wrong rows changes the result.  Storage order under
// AVX-512 with its last vector over positions taken or not (1001 and 1000
// rows), blocks in registers (200 x 8, 195 x 7), one block (100 x 8).
TEST(MaxRow, EveryColumnCounts) {
  const std::pair<int32_t, int32_t> shapes[] = {{1001, 8}, {1000, 8}, {1001, 7},
                                                {200, 8},  {195, 7},  {100, 8}};
  for (const auto& [nRow, nCol] : shapes) {
    std::vector<double> mat(static_cast<std::size_t>(nRow) * nCol), want(nRow, 1.0);
    for (int32_t j = 0; j < nCol; ++j)
      for (int32_t i = 0; i < nRow; ++i)
        mat[i + static_cast<std::size_t>(j) * nRow] = i % nCol == j ? 1.0 : -1.0 - j;
    for (const Impl* lib : implementations()) {
      SCOPED_TRACE(std::string(lib->name) + ", " + std::to_string(nRow) + " x " + std::to_string(nCol));
      std::vector<double> out(nRow, kSentinel);
      lib->max(mat.data(), &nRow, &nCol, out.data());
      EXPECT_EQ(first_difference(want.data(), out.data(), want.size()), "");
    }
  }
}

// As many rows as a vector has lanes (2 under SSE2, 4 under AVX2, 8 under
// AVX-512), finite values, so no maximum is zero and no column 0 a NaN: the
// folded accumulators are stored as they stand.  Each instruction set's
// test build takes its own row count so.
TEST(MaxRow, NarrowRowsStoredAsFolded) {
  Rng rng(20270104);
  for (int32_t nRow : {2, 4, 8})
    for (int32_t nCol : {64, 601}) {
      SCOPED_TRACE(testing::Message() << nRow << " x " << nCol);
      expect_like_reference(Row::kMax, nRow, nCol,
                            draw_values(rng, static_cast<std::size_t>(nRow) * nCol, /*finite=*/true));
    }
  if (!cpu_has_avx512()) GTEST_SKIP() << "no AVX-512 here: 8 rows were not stored as folded (2 and 4 were)";
}

// Running sums and products of matrices larger than the last-level cache
// (64 MiB here) go in blocks of rows: with streaming stores into a separate
// output (blocks of 2048 and 1674 rows), with ordinary ones in place
// (blocks of 3584 rows and a last one of 138): odd lengths leave a scalar
// tail in every column.
TEST(RowCum, BlocksPastTheCache) {
  Rng rng(20261225);
  const int32_t nRow = 3722, nCol = static_cast<int32_t>((std::int64_t{64} << 20) / 8 / nRow);
  const std::vector<double> mat = draw_values(rng, static_cast<std::size_t>(nRow) * nCol);
  for (Row routine : {Row::kCumsum, Row::kCumprod}) expect_like_reference(routine, nRow, nCol, mat);
}

}  // namespace
}  // namespace nalt_test
