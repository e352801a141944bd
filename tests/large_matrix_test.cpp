// Positions past 2^31 in all five routines, on every path: narrow rows,
// few columns, blocks of rows, column groups and the single columns after them, the
// vector and scalar tails of a sweep, and streamed stores, aligned or not.
//
// A matrix of more than 2^31 doubles takes 16 GiB.  Here every array is one
// small chunk of memory mapped over and over, except a tail of its own from
// a little below position 2^31 to the end, which holds the test's values.
// Inaccessible address space lies before each array, so that a position
// that wraps around in 32-bit arithmetic faults; one computed from the
// wrong terms lands in the chunk or in the wrong place of the tail, and the
// results there differ.  The chunk holds a value that leaves the running
// results where they started (+0 for sums, maxima and squares, 1 for
// products), so the results in the tail are those of the same routine on
// the tail's columns alone: the reference computes them on that small
// matrix.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "impls.h"
#include "platform.h"
#include "random_values.h"
#include "support.h"

namespace nalt_test {
namespace {

constexpr std::int64_t kTwo31 = std::int64_t{1} << 31;

// n doubles.  Positions [0, own()) share one chunk of memory holding
// `fill`; positions [own(), n), from at most `tail` on, have memory of
// their own, also holding fill until the test sets them.  Positions that
// share memory lie a multiple of `period` apart (in a matrix with that many
// rows: the same row).  `shift` places the array that many doubles past
// the start of a page.
class LargeArray {
 public:
  LargeArray(std::int64_t n, std::int64_t tail, double fill, std::int64_t period = 1, std::int64_t shift = 0)
      : fill_(fill) {
    const std::size_t page = pages::size();
    constexpr std::size_t kLead = std::size_t{16} << 30;  // past any 32-bit wrap
    const std::size_t bytes = (static_cast<std::size_t>(shift + n) * 8 + page - 1) / page * page;
    size_ = kLead + bytes;
    base_ = static_cast<char*>(mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    if (base_ == MAP_FAILED) std::abort();
    start_ = base_ + kLead;
    const std::size_t unit = std::lcm(static_cast<std::size_t>(period) * 8, page);
    chunk_ = unit * std::max<std::size_t>(1, (std::size_t{32} << 20) / unit);
    shared_ = static_cast<std::size_t>(shift + tail) * 8 / chunk_ * chunk_;

    const int fd = memfd_create("nalt-large", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(chunk_)) != 0) std::abort();
    for (std::size_t at = 0; at < shared_; at += chunk_)
      if (mmap(start_ + at, std::min(chunk_, shared_ - at), PROT_READ | PROT_WRITE,
               MAP_SHARED | MAP_FIXED | MAP_POPULATE, fd, 0) == MAP_FAILED)
        std::abort();
    close(fd);
    if (mmap(start_ + shared_, bytes - shared_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
             -1, 0) == MAP_FAILED)
      std::abort();
    data_ = reinterpret_cast<double*>(start_) + shift;
    n_ = n;
    own_ = std::max<std::int64_t>(0, static_cast<std::int64_t>(shared_ / 8) - shift);
    refill();
  }
  LargeArray(const LargeArray&) = delete;
  LargeArray& operator=(const LargeArray&) = delete;
  ~LargeArray() { munmap(base_, size_); }

  double* data() const { return data_; }
  std::int64_t own() const { return own_; }

  // Puts fill back into the chunk and the own positions: after a call that
  // wrote over the array.
  void refill() {
    if (shared_ > 0) std::fill_n(reinterpret_cast<double*>(start_), chunk_ / 8, fill_);
    std::fill(data_ + own_, data_ + n_, fill_);
  }

  // Positions [from, n) as a vector.
  std::vector<double> copy(std::int64_t from) const { return {data_ + from, data_ + n_}; }

 private:
  char* base_;
  char* start_;
  double* data_;
  std::size_t size_, chunk_, shared_;
  std::int64_t n_, own_;
  double fill_;
};

// The tail's values: ordinary numbers of mixed sign and magnitude, and for
// products numbers close to 1, so that the running results stay finite.
double tail_value(Rng& rng, bool nearOne) {
  if (nearOne) return 1 + (rng.unit() - 0.5) * 0x1p-8;
  const double scale = std::ldexp(1.0, static_cast<int>(rng.range(-4, 4)));
  return (rng.unit() * 8 - 4) * scale;
}

// Where the tail starts: a few columns below 2^31.
std::int64_t tail_start(std::int64_t rows) { return std::max<std::int64_t>(0, kTwo31 - 4 * rows - 4096); }

// The first column every array of a call holds as fill: the small problem
// starts there.
std::int64_t first_column(std::int64_t own, std::int64_t rows) { return own / rows - 1; }

// The smallest column count c = rem (mod 4) whose column c - 5, the start of
// the last group of four before a single trailing column, lies past 2^31.
std::int32_t columns_past(std::int64_t rows, std::int64_t rem) {
  std::int64_t c = (kTwo31 + rows - 1) / rows + 5;
  while (c % 4 != rem) ++c;
  return static_cast<std::int32_t>(c);
}

// The library as built and the test builds with the baseline kernels alone
// and with the AVX2 ones (where there are wider ones): the instruction sets
// users run.  With NALT_LARGE_VARIANTS=1 every test build as well (each
// pass over 16 GiB takes seconds, and the others differ from these only in
// their stores or in having no vectors).
std::vector<const Impl*> large_libraries() {
  const char* all = std::getenv("NALT_LARGE_VARIANTS");
  if (all && std::string(all) == "1") return libraries();
  std::vector<const Impl*> v;
  for (const Impl* impl : libraries()) {
    const std::string name = impl->name;
    if (impl == &kLibrary || name == "NALT_baseline" || name == "NALT_avx2") v.push_back(impl);
  }
  return v;
}

std::string name_of(const char* routine, std::int64_t rows, std::int64_t cols, const Impl& impl) {
  return std::string(routine) + " " + std::to_string(rows) + " x " + std::to_string(cols) + " on " + impl.name;
}

// Empty if got[from, n) matches want[from - base, n - base).
std::string tail_difference(const double* want, std::int64_t base, const double* got, std::int64_t from,
                            std::int64_t n) {
  const std::string d = first_difference(want + (from - base), got + from, static_cast<std::size_t>(n - from));
  return d.empty() ? d : d + " past position " + std::to_string(from);
}

struct Shape {
  std::int32_t rows, cols;
  std::int64_t outShift;  // 1: the output is not vector-aligned
};

// maxRow, rowCumsum and rowCumprod.
void check_rows(Row row, const Shape& s) {
  const std::int64_t rows = s.rows, n = rows * s.cols;
  ASSERT_GT(n, kTwo31);
  const bool product = row == Row::kCumprod;
  const double fill = product ? 1.0 : 0.0;
  const std::int64_t tail = tail_start(rows);
  LargeArray mat(n, tail, fill);
  Rng rng(static_cast<std::uint64_t>(n));
  for (std::int64_t p = mat.own(); p < n; ++p) mat.data()[p] = tail_value(rng, product);

  // The small problem and its results.
  const std::int64_t j0 = first_column(mat.own(), rows);
  const std::vector<double> small = mat.copy(j0 * rows);
  const std::int32_t smallCols = static_cast<std::int32_t>(s.cols - j0);
  std::vector<double> want(row == Row::kMax ? rows : small.size());
  kReference.row(row)(small.data(), &s.rows, &smallCols, want.data());

  // Every call writes every position of out.
  LargeArray out(row == Row::kMax ? 1 : n, row == Row::kMax ? 0 : tail, 0.0, 1, s.outShift);
  for (const Impl* impl : large_libraries()) {
    const std::string name = name_of(row_name(row), rows, s.cols, *impl);
    SCOPED_TRACE(name);
    FaultReport report(name.c_str());
    if (row == Row::kMax) {
      std::vector<double> rowMax(rows, kSentinel);
      impl->max(mat.data(), &s.rows, &s.cols, rowMax.data());
      EXPECT_EQ(first_difference(want, rowMax), "");
    } else {
      impl->row(row)(mat.data(), &s.rows, &s.cols, out.data());
      EXPECT_EQ(tail_difference(want.data(), j0 * rows, out.data(), std::max(out.own(), mat.own()), n), "");
    }
  }
}

std::vector<Shape> cum_shapes() {
  return {
      {2, (1 << 30) + 3, 0},            // narrow: two rows in registers
      {3, columns_past(3, 1), 0},       // narrow, three rows, one at a time
      {13, columns_past(13, 1), 0},     // one block in registers, streamed at two alignments
      {3722, columns_past(3722, 1), 0}, // blocks of 3584 and 138 rows, groups of four columns streamed
      {999, columns_past(999, 1), 1},   // vector and scalar tails, unaligned streamed output
  };
}

TEST(LargePositions, RowCumsum) {
  for (const Shape& s : cum_shapes()) check_rows(Row::kCumsum, s);
}

// The products run through the same traversal as the sums.
TEST(LargePositions, RowCumprod) {
  for (const Shape& s : cum_shapes()) {
    if (s.rows == 3 || s.rows == 3722) check_rows(Row::kCumprod, s);
  }
}

// Two to four columns of very many rows, which go through each row's
// columns at once.  Only the last column reaches past 2^31, so the small
// problem is the rows that reach the tail, gathered column by column.  The
// row counts keep the columns' loads clear of the streamed stores, so that
// the stores do stream.
void check_few_columns(Row row, const Shape& s) {
  const std::int64_t rows = s.rows, n = rows * s.cols, last = (s.cols - 1) * rows;
  const bool product = row == Row::kCumprod;
  LargeArray mat(n, kTwo31 - 4096, product ? 1.0 : 0.0);
  ASSERT_GT(mat.own(), last);
  Rng rng(static_cast<std::uint64_t>(n));
  for (std::int64_t p = mat.own(); p < n; ++p) mat.data()[p] = tail_value(rng, product);

  const std::int64_t r0 = mat.own() - last;
  const std::int32_t smallRows = static_cast<std::int32_t>(rows - r0);
  std::vector<double> small(static_cast<std::size_t>(smallRows) * s.cols), want(small.size());
  for (std::int64_t j = 0; j < s.cols; ++j)
    std::copy(mat.data() + (r0 + j * rows), mat.data() + (j + 1) * rows, small.begin() + j * smallRows);
  kReference.row(row)(small.data(), &smallRows, &s.cols, want.data());

  LargeArray out(n, kTwo31 - 4096, 0.0, 1, s.outShift);
  for (const Impl* impl : large_libraries()) {
    const std::string name = name_of(row_name(row), rows, s.cols, *impl);
    SCOPED_TRACE(name);
    FaultReport report(name.c_str());
    impl->row(row)(mat.data(), &s.rows, &s.cols, out.data());
    EXPECT_EQ(tail_difference(want.data(), last + r0 - (s.cols - 1) * std::int64_t{smallRows}, out.data(),
                              std::max(out.own(), mat.own()), n),
              "");
  }
}

TEST(LargePositions, FewColumns) {
  const Shape oddRows{(1 << 30) + 257, 2, 0};  // streamed a double at a time
  const Shape fourColumns{(1 << 29) + 512, 4, 0};
  check_few_columns(Row::kCumsum, oddRows);
  check_few_columns(Row::kCumsum, fourColumns);
  check_few_columns(Row::kCumprod, fourColumns);  // the same traversal as the sums
}

TEST(LargePositions, MaxRow) {
  // Groups of four columns start at column 1: in blocks, and in one block
  // of 1499 rows; one block of 999 rows, short columns, goes a column at a
  // time.
  for (const Shape& s : std::vector<Shape>{{2, (1 << 30) + 3, 0},
                                           {1 << 20, columns_past(1 << 20, 2), 0},
                                           {1499, columns_past(1499, 2), 0},
                                           {999, columns_past(999, 2), 0}})
    check_rows(Row::kMax, s);
}

TEST(LargePositions, Yseqlogconstructor) {
  // No column groups here: each column of a block is one sweep.
  for (const Shape& s : std::vector<Shape>{{3, columns_past(3, 0), 0}, {999, columns_past(999, 0), 1}}) {
    const std::int64_t rows = s.rows, n = rows * s.cols, tail = tail_start(rows);
    LargeArray num(n, tail, 0.0), den(n, tail, 0.0);
    Rng rng(static_cast<std::uint64_t>(n));
    for (std::int64_t p = num.own(); p < n; ++p) {
      num.data()[p] = tail_value(rng, false);
      den.data()[p] = tail_value(rng, false);
    }
    // Categories in and a little before the tail's columns.
    const std::int64_t j0 = first_column(num.own(), rows);
    std::vector<std::int32_t> y(rows), ySmall(rows);
    for (std::int64_t i = 0; i < rows; ++i) {
      y[i] = static_cast<std::int32_t>(rng.range(j0 - 2, s.cols - 1));
      ySmall[i] = static_cast<std::int32_t>(y[i] - j0);
    }
    const std::vector<double> numSmall = num.copy(j0 * rows), denSmall = den.copy(j0 * rows);
    const std::int32_t smallCols = static_cast<std::int32_t>(s.cols - j0);
    std::vector<double> want(numSmall.size());
    kReference.seq(numSmall.data(), denSmall.data(), &s.rows, &smallCols, ySmall.data(), want.data());

    LargeArray res(n, tail, 0.0, 1, s.outShift);
    for (const Impl* impl : large_libraries()) {
      const std::string name = name_of("yseqlogconstructor", rows, s.cols, *impl);
      SCOPED_TRACE(name);
      FaultReport report(name.c_str());
      impl->seq(num.data(), den.data(), &s.rows, &s.cols, y.data(), res.data());
      EXPECT_EQ(tail_difference(want.data(), j0 * rows, res.data(), std::max(res.own(), num.own()), n), "");
    }
  }
}

TEST(LargePositions, LassoGroupMode) {
  struct Case {
    std::int32_t nGroups, groupSize;
    bool inPlace;  // betaNew is beta: ordinary stores, columns in groups in both passes
  };
  for (const Case& c : std::vector<Case>{{3, columns_past(3, 1), false},
                                         {1000, columns_past(1000, 1), false},  // a single column last
                                         {999, columns_past(999, 0), true}}) {   // a group of four last
    const std::int64_t rows = c.nGroups, n = rows * c.groupSize, tail = tail_start(rows);
    // In place, positions sharing memory are in the same group, whose
    // squares are all summed before any of it is written.
    LargeArray beta(n, tail, 0.0, rows);
    Rng rng(static_cast<std::uint64_t>(n));
    for (std::int64_t p = beta.own(); p < n; ++p) beta.data()[p] = tail_value(rng, false);
    std::vector<double> weights(rows), norms0(rows);
    for (std::int64_t i = 0; i < rows; ++i) {
      weights[i] = rng.unit() * 2;
      norms0[i] = rng.unit() * 4;
    }
    const std::vector<double> tailValues = beta.copy(beta.own());
    const double lambda0 = 0.25;

    // The penalty scaled for the real group size, then the small problem.
    double scaled = lambda0;
    const std::int32_t none = 0;
    kReference.lasso(nullptr, &scaled, nullptr, &c.groupSize, &none, nullptr, nullptr);
    const std::int64_t j0 = first_column(beta.own(), rows);
    const std::vector<double> small = beta.copy(j0 * rows);
    std::vector<double> wantNorms = norms0, want(small.size());
    nalt_ref::groupThreshold(small.data(), scaled, weights.data(), static_cast<std::int32_t>(c.groupSize - j0),
                             c.nGroups, wantNorms.data(), want.data());

    LargeArray separate(c.inPlace ? 1 : n, c.inPlace ? 0 : tail, 0.0);
    for (const Impl* impl : large_libraries()) {
      const std::string name = name_of("lassoC", rows, c.groupSize, *impl);
      SCOPED_TRACE(name);
      FaultReport report(name.c_str());
      if (c.inPlace) {
        beta.refill();
        std::copy(tailValues.begin(), tailValues.end(), beta.data() + beta.own());
      }
      double* betaNew = c.inPlace ? beta.data() : separate.data();
      const std::int64_t checkFrom = c.inPlace ? beta.own() : std::max(beta.own(), separate.own());
      double lambda = lambda0;
      std::vector<double> norms = norms0;
      impl->lasso(beta.data(), &lambda, weights.data(), &c.groupSize, &c.nGroups, norms.data(), betaNew);
      EXPECT_TRUE(same(lambda, scaled));
      EXPECT_EQ(first_difference(wantNorms, norms), "");
      EXPECT_EQ(tail_difference(want.data(), j0 * rows, betaNew, checkFrom, n), "");
    }
  }
}

TEST(LargePositions, LassoScalarMode) {
  // The most coefficients a call can have: positions up to 2^31 - 2.
  const std::int32_t n = 0x7fffffff, one = 1;
  const std::int64_t tail = kTwo31 - (1 << 16);
  LargeArray beta(n, tail, 0.0), weights(n, tail, 0.0);
  Rng rng(3);
  for (std::int64_t p = beta.own(); p < n; ++p) {
    beta.data()[p] = tail_value(rng, false);
    weights.data()[p] = rng.unit() * 2;
  }
  const std::int64_t from = std::max(beta.own(), weights.own());
  const std::vector<double> betaSmall = beta.copy(from), weightsSmall = weights.copy(from);
  const std::int32_t smallN = static_cast<std::int32_t>(n - from);
  double lambda = 0.5;
  std::vector<double> wantNorms(smallN), want(smallN);
  kReference.lasso(betaSmall.data(), &lambda, weightsSmall.data(), &one, &smallN, wantNorms.data(), want.data());

  LargeArray norms(n, tail, 0.0, 1, 1), betaNew(n, tail, 0.0);
  for (const Impl* impl : large_libraries()) {
    const std::string name = name_of("lassoC", n, 1, *impl);
    SCOPED_TRACE(name);
    FaultReport report(name.c_str());
    lambda = 0.5;
    impl->lasso(beta.data(), &lambda, weights.data(), &one, &n, norms.data(), betaNew.data());
    const std::int64_t checkFrom = std::max({from, norms.own(), betaNew.own()});
    EXPECT_EQ(tail_difference(wantNorms.data(), from, norms.data(), checkFrom, n), "");
    EXPECT_EQ(tail_difference(want.data(), from, betaNew.data(), checkFrom, n), "");
  }
}

}  // namespace
}  // namespace nalt_test
