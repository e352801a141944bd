// Every array of a call placed flush against an inaccessible page, once at
// its end and once at its start, with inputs and counts on read-only pages:
// a read or write outside the positions a call may touch, or a write to an
// input, faults.  Arrays a call must not touch at all are inaccessible
// pages.  Results are also compared with the reference.
#include <gtest/gtest.h>

#include <cstring>

#include "guarded.h"
#include "impls.h"
#include "platform.h"
#include "random_values.h"
#include "support.h"

namespace nalt_test {
namespace {

// What a fault reports: the case being run.
char g_case[256];

// Holds one 32-bit count as the last four bytes before an inaccessible page, read-only, so reading
// it as a wider type or writing through the pointer faults. The page is allocated afresh for each
// call of this helper and lives as long as the returned pointer, which must outlast the routine
// call.
GuardPtr count(std::int32_t c) { return guarded(std::vector<std::int32_t>{c}, Guarded::kAtEnd, true); }

class Guard : public ::testing::Test {
 protected:
  // Loads the variant libraries before the test body runs. libraries() builds its list once per
  // process and aborts if a variant cannot be loaded, so later calls just return the same list.
  void SetUp() override { libraries(); }
  // Rewrites the shared g_case buffer, which both the fault report and the assertion messages use.
  // It has to run before the routine call, or a fault would be put down to the previous case.
  // Longer text is cut to fit the buffer.
  static void describe_case(const char* routine, long a, long b, const char* extra, const Impl* lib) {
    std::snprintf(g_case, sizeof g_case, "%s: %s (%ld, %ld) %s", lib->name, routine, a, b, extra);
  }
  FaultReport report_{g_case};
};

// Both placements are needed because sizes are rounded up to whole pages. With 4096-byte pages, 5
// doubles flush at the end start at offset 4056: an overrun faults at once, but a small underrun
// lands in the 4056 spare bytes before them. Flush at the start reverses this.
const Guarded::Flush kFlushes[] = {Guarded::kAtEnd, Guarded::kAtStart};
const char* flush_name(Guarded::Flush f) { return f == Guarded::kAtEnd ? "flush at end" : "flush at start"; }

const std::int32_t kRows[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 96, 511, 512, 513, 1025};
const std::int32_t kCols[] = {1, 2, 3, 5, 9, 300};

TEST_F(Guard, RowRoutinesTouchOnlyTheirArrays) {
  Rng rng(7);
  for (Row routine : {Row::kMax, Row::kCumsum, Row::kCumprod})
    for (std::int32_t rows : kRows)
      for (std::int32_t cols : kCols) {
        // Bounds the work: 33 x 300 (9900 values) still runs, while 96 x 300 is skipped and 1025
        // rows go up to 9 columns.
        if (rows > 64 && cols > 9) continue;
        const std::size_t n = static_cast<std::size_t>(rows) * cols;
        // The maximum gives one value per row, the cumulative routines one per matrix position.
        // The guarded output has exactly this size, so a maximum written past the last row faults.
        const std::size_t nOut = routine == Row::kMax ? rows : n;
        const std::vector<double> mat = draw_values(rng, n);
        std::vector<double> want(nOut);
        kReference.row(routine)(mat.data(), &rows, &cols, want.data());
        for (const Impl* lib : libraries())
          for (Guarded::Flush flush : kFlushes)
            for (bool inPlace : {false, true}) {
              describe_case(row_name(routine), rows, cols, flush_name(flush), lib);
              GuardPtr r = count(rows), c = count(cols);
              // In place the input is also the destination, so it must stay writable; otherwise
              // any write to it faults. A new copy is made for every call, since an in-place call
              // destroys the values the next one needs.
              GuardPtr in = guarded(mat, flush, !inPlace);
              // The sentinel fill lets the comparison reveal a position the routine left
              // unwritten.
              GuardPtr out = inPlace ? nullptr : guarded(std::vector<double>(nOut, kSentinel), flush, false);
              double* dst = inPlace ? in->as<double>() : out->as<double>();
              lib->row(routine)(in->as<double>(), r->as<std::int32_t>(), c->as<std::int32_t>(), dst);
              // Compares the first nOut positions only. For an in-place maximum that is the
              // leading rows values of the matrix; what follows them is not checked.
              ASSERT_EQ(first_difference(want.data(), dst, nOut), "")
                  << g_case << (inPlace ? ", in place" : "");
            }
      }
}

TEST_F(Guard, RowRoutinesWithNothingToDoTouchNothing) {
  // Every pair has a row count of zero or less, with column counts that are positive, zero and
  // negative.
  const std::pair<std::int32_t, std::int32_t> empty[] = {{0, 3}, {-1, 3}, {INT32_MIN, 0}, {0, -5}};
  for (Row routine : {Row::kMax, Row::kCumsum, Row::kCumprod})
    for (auto [rows, cols] : empty)
      for (const Impl* lib : libraries()) {
        describe_case(row_name(routine), rows, cols, "no rows", lib);
        // The counts stay readable because the routine needs them to find out that there is no
        // work.
        GuardPtr r = count(rows), c = count(cols), mat = Guarded::none(), out = Guarded::none();
        // No result to compare: the case passes if the call returns without a fault.
        lib->row(routine)(mat->as<double>(), r->as<std::int32_t>(), c->as<std::int32_t>(), out->as<double>());
      }
  // With rows but no columns the cumulative routines still touch nothing,
  // and maxRow writes -Inf without reading mat.
  for (Row routine : {Row::kMax, Row::kCumsum, Row::kCumprod})
    for (std::int32_t cols : {0, -1, INT32_MIN})
      for (const Impl* lib : libraries())
        for (Guarded::Flush flush : kFlushes) {
          const std::int32_t rows = 5;
          describe_case(row_name(routine), rows, cols, flush_name(flush), lib);
          GuardPtr r = count(rows), c = count(cols), mat = Guarded::none();
          GuardPtr out = routine == Row::kMax ? guarded(std::vector<double>(rows, kSentinel), flush, false)
                                              : Guarded::none();
          lib->row(routine)(mat->as<double>(), r->as<std::int32_t>(), c->as<std::int32_t>(),
                            out->as<double>());
          if (routine == Row::kMax) {
            EXPECT_EQ(first_difference(std::vector<double>(rows, -kInf).data(), out->as<double>(), rows), "");
          }
        }
}

TEST_F(Guard, SeqRatioTouchesOnlyItsArrays) {
  Rng rng(11);
  for (std::int32_t obs : kRows)
    for (std::int32_t cats : kCols) {
      if (obs > 64 && cats > 9) continue;
      const std::size_t n = static_cast<std::size_t>(obs) * cats;
      const std::vector<double> num = draw_values(rng, n), den = draw_values(rng, n);
      std::vector<std::int32_t> y(obs);
      // The bounds are wider than the cats columns, so y can hold categories that match no column,
      // such as -1. These must not lead to an access outside the arrays.
      for (std::int32_t& c : y) c = static_cast<std::int32_t>(rng.range(-1, cats + 1));
      std::vector<double> want(n);
      kReference.seq(num.data(), den.data(), &obs, &cats, y.data(), want.data());
      for (const Impl* lib : libraries())
        for (Guarded::Flush flush : kFlushes)
          for (int mode : {0, 1, 2}) {  // separate, res = num, res = den
            describe_case("yseqlogconstructor", obs, cats, flush_name(flush), lib);
            GuardPtr r = count(obs), c = count(cats), gy = guarded(y, flush, true);
            // Only the input that doubles as the result is writable. In mode 1 a write to den
            // still faults, and in mode 2 a write to num does.
            GuardPtr gnum = guarded(num, flush, mode != 1), gden = guarded(den, flush, mode != 2);
            GuardPtr gres = mode == 0 ? guarded(std::vector<double>(n, kSentinel), flush, false) : nullptr;
            double* res = mode == 0   ? gres->as<double>()
                          : mode == 1 ? gnum->as<double>()
                                      : gden->as<double>();
            lib->seq(gnum->as<double>(), gden->as<double>(), r->as<std::int32_t>(), c->as<std::int32_t>(),
                     gy->as<std::int32_t>(), res);
            ASSERT_EQ(first_difference(want.data(), res, n), "") << g_case << ", mode " << mode;
          }
    }
}

TEST_F(Guard, SeqRatioWithNothingToDoTouchesNothing) {
  // Here either count being zero or less is enough to leave nothing to do, unlike maxRow, which
  // still writes its output when there are rows but no columns.
  const std::pair<std::int32_t, std::int32_t> empty[] = {{0, 3}, {-2, 3}, {INT32_MIN, -1},
                                                         {4, 0}, {4, -1}, {1, INT32_MIN}};
  for (auto [obs, cats] : empty)
    for (const Impl* lib : libraries()) {
      describe_case("yseqlogconstructor", obs, cats, "nothing to do", lib);
      GuardPtr r = count(obs), c = count(cats), num = Guarded::none(), den = Guarded::none(),
               y = Guarded::none(), res = Guarded::none();
      lib->seq(num->as<double>(), den->as<double>(), r->as<std::int32_t>(), c->as<std::int32_t>(),
               y->as<std::int32_t>(), res->as<double>());
    }
}

TEST_F(Guard, LassoTouchesOnlyItsArrays) {
  Rng rng(13);
  // Sizes 0 and -1 leave no coefficients, yet with groups present the weights and norms are still
  // supplied as real arrays and the norms are compared.
  for (std::int32_t size : {1, 2, 3, 4, 5, 8, 17, 0, -1})
    for (std::int32_t groups : kRows) {
      if (groups > 64 && size > 8) continue;
      const bool touchesBeta = size >= 1;
      // Without the test for size, -1 would be converted to a huge unsigned count.
      const std::size_t nb = touchesBeta ? static_cast<std::size_t>(groups) * size : 0;
      const std::vector<double> beta = draw_values(rng, nb);
      std::vector<double> weights(groups), norms(groups);
      for (double& w : weights) w = std::fabs(draw_finite(rng));
      for (double& v : norms) v = rng.chance(0.8) ? 0.0 : draw_value(rng);
      const double lambda0 = 0.5;
      // The norms are both input and output, so the reference starts from the same values as each
      // library call, some of them nonzero.
      std::vector<double> wantBeta(nb, kSentinel), wantNorms = norms;
      double wantLambda = lambda0;
      kReference.lasso(beta.data(), &wantLambda, weights.data(), &size, &groups, wantNorms.data(),
                       wantBeta.data());
      for (const Impl* lib : libraries())
        for (Guarded::Flush flush : kFlushes)
          for (bool inPlace : {false, true}) {
            describe_case("lassoC", size, groups, flush_name(flush), lib);
            GuardPtr gs = count(size), ng = count(groups);
            GuardPtr gbeta = touchesBeta ? guarded(beta, flush, !inPlace) : Guarded::none();
            GuardPtr gw = guarded(weights, flush, true), gn = guarded(norms, flush, false);
            // Lambda is read-only for size 1, where the call must leave it alone. Other sizes
            // rescale it, so it has to be writable.
            GuardPtr gl = guarded(std::vector<double>{lambda0}, flush, size == 1);
            GuardPtr gout = touchesBeta && !inPlace
                                ? guarded(std::vector<double>(nb, kSentinel), flush, false)
                                : Guarded::none();
            // For sizes below 1 this points into an inaccessible page in both modes, so any use of
            // the output faults.
            double* out = inPlace ? gbeta->as<double>() : gout->as<double>();
            lib->lasso(gbeta->as<double>(), gl->as<double>(), gw->as<double>(), gs->as<std::int32_t>(),
                       ng->as<std::int32_t>(), gn->as<double>(), out);
            ASSERT_TRUE(same(*gl->as<double>(), wantLambda)) << g_case;
            ASSERT_EQ(first_difference(wantNorms.data(), gn->as<double>(), groups), "") << g_case;
            ASSERT_EQ(first_difference(wantBeta.data(), out, nb), "") << g_case;
          }
    }
}

TEST_F(Guard, LassoWithNothingToDoTouchesOnlyLambda) {
  for (std::int32_t size : {1, 4, 0, -3})
    for (std::int32_t groups : {0, -1, INT32_MIN})
      for (const Impl* lib : libraries()) {
        describe_case("lassoC", size, groups, "no groups", lib);
        GuardPtr gs = count(size), ng = count(groups), beta = Guarded::none(), w = Guarded::none(),
                 norms = Guarded::none(), out = Guarded::none();
        // Scalar mode must not touch lambda either; group mode writes it.
        GuardPtr lambda =
            size == 1 ? Guarded::none() : guarded(std::vector<double>{3.0}, Guarded::kAtEnd, false);
        lib->lasso(beta->as<double>(), lambda->as<double>(), w->as<double>(), gs->as<std::int32_t>(),
                   ng->as<std::int32_t>(), norms->as<double>(), out->as<double>());
        // For size 1 lambda is itself inaccessible, so reading it here would fault.
        if (size != 1) {
          double want = 3.0;
          const double s = std::sqrt(static_cast<double>(size));
          want = want * s;
          // Size 4 turns 3.0 into 6.0 and size 0 gives 0. Size -3 gives NaN, which never compares
          // equal with ==, hence same().
          EXPECT_TRUE(same(*lambda->as<double>(), want)) << g_case;
        }
      }
}

}  // namespace
}  // namespace nalt_test
