// One libFuzzer target for all five routines.  The input's first bytes pick
// the routine, the counts and the aliasing; the rest are raw 64-bit doubles,
// so NaN payloads, signed zeros and subnormals all occur.  The library and
// the literal reference run on copies of the same arrays and any difference
// in a single bit (any NaN matching any NaN) traps.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "nalt.h"
#include "reference/reference.h"

namespace {

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  std::uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
  double real() {
    std::uint64_t u = 0;
    for (int k = 0; k < 8; ++k) u |= static_cast<std::uint64_t>(byte()) << (8 * k);
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
  }
  std::vector<double> reals(std::size_t n) {
    std::vector<double> v(n);
    for (double& x : v) x = real();
    return v;
  }
  // A count, mostly small, sometimes zero or negative, sometimes past the
  // block sizes of the kernels.
  std::int32_t count() {
    const std::uint8_t b = byte();
    if (b < 200) return static_cast<std::int32_t>(b % 70) - 3;
    if (b < 250) return static_cast<std::int32_t>((b - 200) * 23 + byte());
    return b == 250 ? INT32_MIN : static_cast<std::int32_t>(b % 2) - 2;
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

bool same(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void check(const std::vector<double>& want, const std::vector<double>& got) {
  for (std::size_t k = 0; k < want.size(); ++k)
    if (!same(want[k], got[k])) __builtin_trap();
}

std::size_t positions(std::int32_t r, std::int32_t c) {
  return r > 0 && c > 0 ? static_cast<std::size_t>(r) * static_cast<std::size_t>(c) : 0;
}

// Limits the work per input; larger shapes add no new paths.
constexpr std::size_t kMaxPositions = 1 << 16;

void fuzz_lasso(Reader& in, bool alias) {
  const std::int32_t groupSize = static_cast<std::int32_t>(in.byte() % 20) - 2;
  const std::int32_t nGroups = in.count();
  const std::size_t nb = groupSize == 1 ? std::max(nGroups, 0) : positions(nGroups, groupSize);
  const std::size_t ng = std::max(nGroups, 0);
  if (nb > kMaxPositions) return;
  const double lambda = in.real();
  const std::vector<double> beta = in.reals(nb), weights = in.reals(ng), norms = in.reals(ng);
  // Outputs start from the same values in both runs, so positions left
  // unwritten compare equal only if both leave them.
  std::vector<double> b[2] = {beta, beta}, n[2] = {norms, norms}, out[2];
  out[0] = out[1] = std::vector<double>(nb, 0x1.23456789abcdep+77);
  double l[2] = {lambda, lambda};
  nalt_ref::lassoC(b[0].data(), &l[0], weights.data(), &groupSize, &nGroups, n[0].data(),
                   alias ? b[0].data() : out[0].data());
  lassoC(b[1].data(), &l[1], weights.data(), &groupSize, &nGroups, n[1].data(),
         alias ? b[1].data() : out[1].data());
  if (!same(l[0], l[1])) __builtin_trap();
  check(b[0], b[1]);
  check(n[0], n[1]);
  check(out[0], out[1]);
}

void fuzz_seq(Reader& in, int mode) {
  const std::int32_t nObs = in.count(), nCat = in.count();
  const std::size_t n = positions(nObs, nCat);
  if (n > kMaxPositions) return;
  std::vector<std::int32_t> y(std::max(nObs, 0));
  for (std::int32_t& c : y) {
    const std::uint8_t b = in.byte();
    c = b == 255   ? INT32_MAX
        : b == 254 ? INT32_MIN
                   : static_cast<std::int32_t>(b % (std::max(nCat, 0) + 4)) - 2;
  }
  const std::vector<double> num = in.reals(n), den = in.reals(n);
  std::vector<double> a[2][3] = {{num, den, std::vector<double>(n)}, {num, den, std::vector<double>(n)}};
  nalt_ref::yseqlogconstructor(a[0][0].data(), a[0][1].data(), &nObs, &nCat, y.data(), a[0][mode].data());
  yseqlogconstructor(a[1][0].data(), a[1][1].data(), &nObs, &nCat, y.data(), a[1][mode].data());
  for (int k = 0; k < 3; ++k) check(a[0][k], a[1][k]);
}

using RowFn = void (*)(const double*, const std::int32_t*, const std::int32_t*, double*);

void fuzz_rows(Reader& in, RowFn lib, RowFn ref, bool isMax, bool alias) {
  const std::int32_t nRow = in.count(), nCol = in.count();
  const std::size_t n = positions(nRow, nCol);
  if (n > kMaxPositions) return;
  const std::size_t nOut = isMax ? std::max(nRow, 0) : n;
  alias = alias && nOut <= n;
  const std::vector<double> mat = in.reals(n);
  std::vector<double> m[2] = {mat, mat}, out[2];
  out[0] = out[1] = std::vector<double>(nOut, 0x1.23456789abcdep+77);
  ref(m[0].data(), &nRow, &nCol, alias ? m[0].data() : out[0].data());
  lib(m[1].data(), &nRow, &nCol, alias ? m[1].data() : out[1].data());
  check(m[0], m[1]);
  check(out[0], out[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const std::uint8_t head = in.byte();
  const bool alias = (head & 0x80) != 0;
  switch (head % 5) {
    case 0:
      fuzz_lasso(in, alias);
      break;
    case 1:
      fuzz_seq(in, (head >> 4) % 3);
      break;
    case 2:
      fuzz_rows(in, maxRow, nalt_ref::maxRow, true, alias);
      break;
    case 3:
      fuzz_rows(in, rowCumsum, nalt_ref::rowCumsum, false, alias);
      break;
    default:
      fuzz_rows(in, rowCumprod, nalt_ref::rowCumprod, false, alias);
      break;
  }
  return 0;
}
