#include "sratio.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <type_traits>

#include "blas.h"

namespace sratio {
namespace {

using Index = std::size_t;

// eta is clamped to +-35 before exp: p then moves by less than 1e-15.
constexpr double kEtaClamp = 35;
// The top of the path is raised by this share of itself, so that rounding
// does not let the group on the boundary in.
constexpr double kTopMargin = 1e-9;
// A predictor beyond this (p within 2e-9 of 0 or 1) at an unpenalised fit
// is where separated data are looked for.
constexpr double kSeparated = 20;

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The problem as the solver sees it: standardised columns, the weights
// scaled to sum to 1, the groups and their factors.
struct Design {
  int n = 0, p = 0, m = 0;  // m = K - 1 steps
  // Standardised column j (centred and scaled; a constant one all zero) is
  // u_j - shift[j].  Dense, u_j is column j of xs and shift 0; sparse, u_j
  // holds val[start[j] .. start[j + 1]) at the rows row[...] (increasing).
  bool sparse = false;
  std::vector<double> xs;  // n x p
  std::vector<Index> start;
  std::vector<int> row;
  std::vector<double> val, shift;
  std::vector<double> mean, scale;
  std::vector<bool> constant;
  std::vector<double> w;       // n, summing to 1
  std::vector<double> offset;  // n x m, or empty
  std::vector<std::int32_t> y;
  // The rows are in decreasing order of category (stably), so that those
  // at risk at step k, of category at least k, are the first risk[k].
  std::vector<int> risk;  // m
  // Coefficient t of the p x m matrix belongs to unit unit[t]: its group,
  // or under the lasso itself.  Units of equal size go to lassoC together.
  std::vector<int> unitOf;      // p * m
  std::vector<double> factor;   // per unit
  std::vector<int> unitSize;    // per unit, coefficients
  std::vector<std::vector<Index>> members;  // per unit, its coefficients
  int groups = 0;               // what df counts: groups, or columns under the lasso
  std::vector<int> groupOfUnit;
  bool lasso = false;
  double alpha = 1;
  std::vector<std::string> names, categories;
};

// One evaluation of the model at (a, b): linear predictors and the
// gradient of the weighted mean log-likelihood.
struct Work {
  std::vector<double> eta, num, den, ratio, grad;  // n x m
  std::vector<double> gA, gB;                      // m, p x m
};

// x . y over n, in four running sums.
inline double dot(const double* x, const double* y, int n) {
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    s0 += x[i] * y[i];
    s1 += x[i + 1] * y[i + 1];
    s2 += x[i + 2] * y[i + 2];
    s3 += x[i + 3] * y[i + 3];
  }
  for (; i < n; ++i) s0 += x[i] * y[i];
  return (s0 + s1) + (s2 + s3);
}

// The sum of x over n, compensated (Neumaier): the rows are in order of
// category, so a sum of gradient terms climbs in one sign and comes back
// in the other, and a plain sum would lose about n * eps of the climb.
inline double sum(const double* x, int n) {
  double s = 0, c = 0;
  for (int i = 0; i < n; ++i) {
    const double t = s + x[i];
    c += std::fabs(s) >= std::fabs(x[i]) ? (s - t) + x[i] : (x[i] - t) + s;
    s = t;
  }
  return s + c;
}

// q -= delta * w * (x - c) over n: a step's change of the model's
// gradient in eta.  Four rows a round, on pointers that do not alias, so
// that the compiler pairs them.
inline void step(double* __restrict q, const double* __restrict w, const double* __restrict x, double delta,
                 double c, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    q[i] -= delta * w[i] * (x[i] - c);
    q[i + 1] -= delta * w[i + 1] * (x[i + 1] - c);
    q[i + 2] -= delta * w[i + 2] * (x[i + 2] - c);
    q[i + 3] -= delta * w[i + 3] * (x[i + 3] - c);
  }
  for (; i < n; ++i) q[i] -= delta * w[i] * (x[i] - c);
}

// e += v * x over n, four rows a round (as step).
inline void axpy(double* __restrict e, const double* __restrict x, double v, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    e[i] += v * x[i];
    e[i + 1] += v * x[i + 1];
    e[i + 2] += v * x[i + 2];
    e[i + 3] += v * x[i + 3];
  }
  for (; i < n; ++i) e[i] += v * x[i];
}

// Two doubles, for the sums below: the compiler's vector type (GCC's and
// Clang's), loaded from any 8-byte aligned place.
typedef double Pair __attribute__((vector_size(16), aligned(8), may_alias));

// Over n, in four running sums each (rows i = e mod 4 in sum e, as in
// dot): sw = w . x, sww = w . x^2 and gx = g . x.
inline void moments(const double* __restrict w, const double* __restrict x, const double* __restrict g, int n,
                    double& sw, double& sww, double& gx) {
  Pair a0 = {0, 0}, a1 = {0, 0}, b0 = {0, 0}, b1 = {0, 0}, c0 = {0, 0}, c1 = {0, 0};
  int i = 0;
  const auto at = [](const double* p) { return *reinterpret_cast<const Pair*>(p); };
  for (; i + 4 <= n; i += 4) {
    const Pair x0 = at(x + i), x1 = at(x + i + 2), u0 = at(w + i) * x0, u1 = at(w + i + 2) * x1;
    a0 += u0;
    a1 += u1;
    b0 += u0 * x0;
    b1 += u1 * x1;
    c0 += x0 * at(g + i);
    c1 += x1 * at(g + i + 2);
  }
  for (; i < n; ++i) {
    const double u = w[i] * x[i];
    a0[0] += u;
    b0[0] += u * x[i];
    c0[0] += x[i] * g[i];
  }
  sw = (a0[0] + a0[1]) + (a1[0] + a1[1]);
  sww = (b0[0] + b0[1]) + (b1[0] + b1[1]);
  gx = (c0[0] + c0[1]) + (c1[0] + c1[1]);
}

// The columns of the design, dense or sparse, as u_j (the standardised
// column is u_j - shift[j]).

// u_j . v over the rows before `limit`.
inline double dot(const Design& d, int j, const double* v, int limit) {
  if (!d.sparse) return dot(&d.xs[static_cast<Index>(j) * d.n], v, limit);
  double s = 0;
  for (Index e = d.start[j]; e < d.start[j + 1] && d.row[e] < limit; ++e) s += d.val[e] * v[d.row[e]];
  return s;
}

// e[i - i0] += a u_j(i) over the rows [i0, i1), returning a * shift[j]
// for the caller to take off those rows once.
inline double axpy(const Design& d, int j, double a, double* e, int i0, int i1) {
  if (!d.sparse) {
    axpy(e, &d.xs[static_cast<Index>(j) * d.n + i0], a, i1 - i0);
    return 0;
  }
  const int* first = d.row.data() + d.start[j];
  const int* end = d.row.data() + d.start[j + 1];
  for (const int* r = i0 > 0 ? std::lower_bound(first, end, i0) : first; r < end && *r < i1; ++r)
    e[*r - i0] += a * d.val[r - d.row.data()];
  return a * d.shift[j];
}

// q -= delta * w * u_j over the rows before `limit`.
inline void step(const Design& d, int j, double delta, const double* w, double* q, int limit) {
  if (!d.sparse) return step(q, w, &d.xs[static_cast<Index>(j) * d.n], delta, 0, limit);
  for (Index e = d.start[j]; e < d.start[j + 1] && d.row[e] < limit; ++e) q[d.row[e]] -= delta * w[d.row[e]] * d.val[e];
}

// moments() of u_j over the rows before `limit`.
inline void moments(const Design& d, int j, const double* w, const double* g, int limit, double& sw, double& sww,
                    double& gx) {
  if (!d.sparse) return moments(w, &d.xs[static_cast<Index>(j) * d.n], g, limit, sw, sww, gx);
  sw = sww = gx = 0;
  for (Index e = d.start[j]; e < d.start[j + 1] && d.row[e] < limit; ++e) {
    const double x = d.val[e], u = w[d.row[e]] * x;
    sw += u;
    sww += u * x;
    gx += x * g[d.row[e]];
  }
}

// Standardised column j . v over the rows before `limit`, given the sum of
// v over them.
inline double columnDot(const Design& d, int j, const double* v, int limit, double sumV) {
  return dot(d, j, v, limit) - d.shift[j] * sumV;
}

class Solver {
 public:
  Solver(const Kernels& k, const Design& d) : k_(k), d_(d) {}

  // eta = a + offset + Xs b, from the non-zero coefficients alone, on the
  // rows [from(k), to(k)) of each step k.
  template <class From, class To>
  void predictors(const std::vector<double>& a, const std::vector<double>& b, std::vector<double>& eta, From from,
                  To to) const {
    const int n = d_.n, p = d_.p, m = d_.m;
    eta.resize(static_cast<Index>(n) * m);
    for (int k = 0; k < m; ++k) {
      const int i0 = from(k), rows = to(k) - i0;
      double* e = &eta[static_cast<Index>(k) * n + i0];
      if (d_.offset.empty())
        std::fill(e, e + rows, a[k]);
      else
        for (int i = 0; i < rows; ++i) e[i] = a[k] + d_.offset[i0 + i + static_cast<Index>(k) * n];
      double lift = 0;
      for (int j = 0; j < p; ++j) {
        const double v = b[j + static_cast<Index>(k) * p];
        if (v != 0) lift += axpy(d_, j, v, e, i0, i0 + rows);
      }
      if (lift != 0)
        for (int i = 0; i < rows; ++i) e[i] -= lift;
    }
  }
  // On the rows at risk alone, which are all that the gradient and the
  // log-likelihood read; `complete` adds the rest, for evaluate.
  void predictors(const std::vector<double>& a, const std::vector<double>& b, std::vector<double>& eta) const {
    predictors(a, b, eta, [](int) { return 0; }, [&](int k) { return d_.risk[k]; });
  }
  void complete(const std::vector<double>& a, const std::vector<double>& b, Work& w) const {
    const int n = d_.n;
    predictors(a, b, w.eta, [&](int k) { return d_.risk[k]; }, [&](int) { return n; });
    for (int k = 0; k < d_.m; ++k)
      for (Index t = d_.risk[k] + static_cast<Index>(k) * n; t < static_cast<Index>(k + 1) * n; ++t) {
        w.num[t] = std::exp(std::clamp(w.eta[t], -kEtaClamp, kEtaClamp));
        w.den[t] = 1 + w.num[t];
      }
  }

  // From w.eta: the ratio matrix, the gradient of the weighted mean
  // log-likelihood in eta (w.grad) and in the intercepts (w.gA).  The
  // rows past the risk set hold 0 there whatever eta is (num and den
  // are 0 and 1 there until `complete`).
  void ratios(Work& w) const {
    const int n = d_.n, m = d_.m;
    const Index nm = static_cast<Index>(n) * m;
    if (w.num.size() != nm) {
      w.num.assign(nm, 0.0);
      w.den.assign(nm, 1.0);
    }
    w.ratio.resize(nm);
    w.grad.resize(nm);
    for (int k = 0; k < m; ++k)
      for (Index t = static_cast<Index>(k) * n; t < static_cast<Index>(k) * n + d_.risk[k]; ++t) {
        w.num[t] = std::exp(std::clamp(w.eta[t], -kEtaClamp, kEtaClamp));
        w.den[t] = 1 + w.num[t];
      }
    const std::int32_t rows = n, cols = m;
    k_.yseqlogconstructor(w.num.data(), w.den.data(), &rows, &cols, d_.y.data(), w.ratio.data());
    // d loglik / d eta(i, k): -p before the category, 1 - p at it, 0 after;
    // the ratio matrix holds p, 1 - p and 0 there.
    w.gA.assign(m, 0.0);
    for (int k = 0; k < m; ++k) {
      const Index c = static_cast<Index>(k) * n;
      for (int i = 0; i < n; ++i) {
        const double r = w.ratio[c + i] * d_.w[i];
        w.grad[c + i] = k < d_.y[i] ? -r : r;
      }
      w.gA[k] = sum(&w.grad[c], d_.risk[k]);
    }
  }

  // The gradient in every coefficient, w.gB = Xs' w.grad, each step's
  // from the rows at risk there.
  void fullGradient(Work& w) const {
    const int n = d_.n, p = d_.p, m = d_.m;
    w.gB.assign(static_cast<Index>(p) * m, 0.0);
    if (p == 0) return;
    for (int k = 0; k < m; ++k) {
      const double* g = &w.grad[static_cast<Index>(k) * n];
      double* out = &w.gB[static_cast<Index>(k) * p];
      if (!d_.sparse)
        blas::gemv_t(d_.risk[k], p, d_.xs.data(), n, g, out);
      else
        for (int j = 0; j < p; ++j) out[j] = columnDot(d_, j, g, d_.risk[k], w.gA[k]);
    }
  }

  // The whole evaluation at (a, b).
  void gradient(const std::vector<double>& a, const std::vector<double>& b, Work& w) const {
    predictors(a, b, w.eta);
    ratios(w);
    fullGradient(w);
  }

  // Log-likelihood (weighted mean) at the evaluation in w: the terms
  // log(1 - p) = -log(den) before the category, log p = eta - log(den) at
  // it, 0 after; their running sum along each row ends in the
  // observation's log-likelihood.
  // The rows in blocks of kBlockRows: each routine takes a block's rows
  // whole, so every row's arithmetic is as on the whole matrix, in a few
  // hundred KiB whatever n is.
  static constexpr int kBlockRows = 4096;

  double loglik(const Work& w) const {
    const int n = d_.n, m = d_.m;
    terms_.resize(static_cast<Index>(kBlockRows) * m);
    sums_.resize(terms_.size());
    double ll = 0;
    for (int i0 = 0; i0 < n; i0 += kBlockRows) {
      const int r = std::min(kBlockRows, n - i0);
      for (int k = 0; k < m; ++k) {
        const Index o = static_cast<Index>(k) * n;
        double* t = &terms_[static_cast<Index>(k) * r];
        for (int i = 0; i < r; ++i) {
          const int row = i0 + i;
          if (row >= d_.risk[k]) {
            t[i] = 0;
            continue;
          }
          const double logDen = std::log(w.den[o + row]);
          t[i] = k < d_.y[row] ? -logDen : std::clamp(w.eta[o + row], -kEtaClamp, kEtaClamp) - logDen;
        }
      }
      const std::int32_t rows = r, cols = m;
      k_.rowCumsum(terms_.data(), &rows, &cols, sums_.data());
      for (int i = 0; i < r; ++i) ll += d_.w[i0 + i] * sums_[i + static_cast<Index>(m - 1) * r];
    }
    return ll;
  }

  // The penalty at b and level lambda.
  double penalty(const std::vector<double>& b, double lambda) const {
    double s = 0;
    for (Index u = 0; u < d_.members.size(); ++u) {
      double sq = 0;
      for (Index t : d_.members[u]) sq += b[t] * b[t];
      s += d_.factor[u] * (d_.alpha * std::sqrt(d_.unitSize[u] * sq) + (1 - d_.alpha) / 2 * sq);
    }
    return lambda * s;
  }

  // The block step of unit u: the minimiser z of
  //   1/2 sum_e h_e (z_e - c_e)^2 + lambda * factor * (alpha * sqrt(size) |z| + (1 - alpha)/2 |z|^2)
  // given v = h * c, into v.  lassoC's proximal step on v tells whether
  // z is 0, and is z itself (scaled) where the curvatures are equal; else
  // |z| is the root of sum_e (v_e / (h'_e s + edge))^2 = 1 in s (h' the
  // curvature with the ridge), found by Newton's method from 0, which
  // rises to it monotonically (the sum is convex and decreasing).
  void block(int u, double* v, const double* h, double lambda) const {
    const int size = d_.unitSize[u];
    const double factor = d_.factor[u];
    const double ridge = lambda * (1 - d_.alpha) * factor;
    if (factor == 0 || lambda == 0) {
      for (int e = 0; e < size; ++e) v[e] = h[e] > 0 ? v[e] / h[e] : 0.0;
      return;
    }
    bool equal = true;
    for (int e = 1; e < size; ++e) equal = equal && h[e] == h[0];
    double l = lambda * d_.alpha;  // lassoC scales it by sqrt(size)
    double norm = 0;
    const std::int32_t gs = size, one = 1;
    if (equal) {
      k_.lassoC(v, &l, &factor, &gs, &one, &norm, v);
      for (int e = 0; e < size; ++e) v[e] /= h[0] + ridge;
      return;
    }
    double shrunk[64];
    double* z = size <= 64 ? shrunk : (scratch_.resize(size), scratch_.data());
    k_.lassoC(v, &l, &factor, &gs, &one, &norm, z);
    bool zero = true;
    for (int e = 0; e < size; ++e) zero = zero && z[e] == 0;
    if (zero) {
      for (int e = 0; e < size; ++e) v[e] = 0;
      return;
    }
    const double edge = lambda * d_.alpha * factor * std::sqrt(static_cast<double>(size));
    double s = 0;
    for (int it = 0; it < 200; ++it) {
      double f = -1, df = 0;
      for (int e = 0; e < size; ++e) {
        const double hh = h[e] + ridge, den = hh * s + edge, r = v[e] / den;
        f += r * r;
        df -= 2 * r * r * hh / den;
      }
      if (!(df < 0)) break;
      const double next = s - f / df;
      if (!(next > s)) break;
      const bool done = next - s <= 1e-15 * next;
      s = next;
      if (done) break;
    }
    for (int e = 0; e < size; ++e) v[e] = v[e] * s / ((h[e] + ridge) * s + edge);
  }

  // Log-likelihood (weighted mean) and weighted accuracy at the evaluation
  // in w, made complete.
  void evaluate(const Work& w, double& ll, double& accuracy) const {
    const int n = d_.n, m = d_.m, K = m + 1;
    ll = loglik(w);
    // P(Y = k) = p(k) * prod_{l < k} (1 - p(l)); the running product of
    // 1 - p = 1 / den gives the products, maxRow the most likely.
    std::vector<double>&stay = stay_, &past = past_, &prob = prob_, &best = best_;
    stay.resize(static_cast<Index>(kBlockRows) * m);
    past.resize(stay.size());
    prob.resize(static_cast<Index>(kBlockRows) * K);
    best.resize(kBlockRows);
    accuracy = 0;
    for (int i0 = 0; i0 < n; i0 += kBlockRows) {
      const int r = std::min(kBlockRows, n - i0);
      for (int k = 0; k < m; ++k)
        for (int i = 0; i < r; ++i) stay[i + static_cast<Index>(k) * r] = 1 / w.den[i0 + i + static_cast<Index>(k) * n];
      const std::int32_t rows = r, cols = m, cats = K;
      k_.rowCumprod(stay.data(), &rows, &cols, past.data());
      for (int k = 0; k < K; ++k)
        for (int i = 0; i < r; ++i) {
          const Index t = i + static_cast<Index>(k) * r, at = i0 + i + static_cast<Index>(k) * n;
          const double reach = k == 0 ? 1.0 : past[t - r];
          prob[t] = k < m ? reach * (w.num[at] / w.den[at]) : reach;
        }
      k_.maxRow(prob.data(), &rows, &cats, best.data());
      for (int i = 0; i < r; ++i)
        for (int k = 0; k < K; ++k)
          if (prob[i + static_cast<Index>(k) * r] == best[i]) {
            if (k == d_.y[i0 + i]) accuracy += d_.w[i0 + i];
            break;
          }
    }
  }

 private:
  const Kernels& k_;
  const Design& d_;
  mutable std::vector<double> terms_, sums_, scratch_, stay_, past_, prob_, best_;
};

// The norm of the smallest subgradient of the objective at b, from the
// gradient of the log-likelihood (gA, and gB in the coefficients of
// `units`), over the intercepts and `units`; those of `units` at zero
// that violate their optimality condition are added to `violators`.
double subgradient(const Design& d, const std::vector<double>& gA, const std::vector<double>& gB,
                   const std::vector<double>& b, double lambda, const std::vector<int>& units,
                   std::vector<int>* violators) {
  double s = 0;
  for (double g : gA) s += g * g;
  for (int u : units) {
    const double lam = lambda * d.factor[u];
    double norm = 0;
    for (Index t : d.members[u]) norm += b[t] * b[t];
    norm = std::sqrt(norm);
    const double edge = lam * d.alpha * std::sqrt(static_cast<double>(d.unitSize[u]));
    if (norm > 0) {
      for (Index t : d.members[u]) {
        const double e = gB[t] - lam * (1 - d.alpha) * b[t] - edge * b[t] / norm;
        s += e * e;
      }
    } else {
      double gn = 0;
      for (Index t : d.members[u]) gn += gB[t] * gB[t];
      gn = std::sqrt(gn);
      if (gn > edge) {
        s += (gn - edge) * (gn - edge);
        if (violators) violators->push_back(u);
      }
    }
  }
  return std::sqrt(s);
}

// Whether the columns in `cols` (with the intercept) are linearly
// independent on the observations of positive weight.  If not, false with
// a message naming a dependent column and those it combines.  Cholesky
// factor of their weighted Gram matrix (centred columns), column by
// column: a residual below 1e-9 of the column's own length is dependence.
bool independent(const Design& d, const std::vector<int>& cols, const char* remedy, std::string& error) {
  const int n = d.n, q = static_cast<int>(cols.size());
  if (q == 0) return true;
  std::vector<double> g(static_cast<Index>(q) * q, 0.0), l(static_cast<Index>(q) * q, 0.0);
  if (!d.sparse) {
    std::vector<double> sx(static_cast<Index>(n) * q);
    for (int a = 0; a < q; ++a)
      for (int i = 0; i < n; ++i)
        sx[i + static_cast<Index>(a) * n] = std::sqrt(d.w[i]) * d.xs[i + static_cast<Index>(cols[a]) * n];
    blas::gemm_tn(q, q, n, sx.data(), sx.data(), g.data());
  } else {
    // From the non-zeros: sum w u_a u_b less shift_a shift_b (the mean of
    // u_a is its shift), column a's weighted entries spread over the rows.
    std::vector<double> wu(n, 0.0);
    for (int a = 0; a < q; ++a) {
      const int ja = cols[a];
      for (Index e = d.start[ja]; e < d.start[ja + 1]; ++e) wu[d.row[e]] = d.w[d.row[e]] * d.val[e];
      for (int b = 0; b <= a; ++b) {
        const double v = dot(d, cols[b], wu.data(), n) - d.shift[ja] * d.shift[cols[b]];
        g[a + static_cast<Index>(b) * q] = g[b + static_cast<Index>(a) * q] = v;
      }
      for (Index e = d.start[ja]; e < d.start[ja + 1]; ++e) wu[d.row[e]] = 0;
    }
  }
  const auto G = [&](int r, int c) { return g[r + static_cast<Index>(c) * q]; };
  const auto L = [&](int r, int c) -> double& { return l[r + static_cast<Index>(c) * q]; };
  std::vector<int> basis;
  for (int j = 0; j < q; ++j) {
    const std::string& name = d.names[cols[j]];
    if (d.constant[cols[j]]) {
      error = "column " + quoted(name) + " is constant (on the observations of positive weight), so the "
              "unpenalised fit has no unique solution; " + remedy;
      return false;
    }
    double rest = G(j, j);
    for (int b : basis) {
      double s = G(j, b);
      for (int e : basis) {
        if (e == b) break;
        s -= L(j, e) * L(b, e);
      }
      L(j, b) = s / L(b, b);
      rest -= L(j, b) * L(j, b);
    }
    if (rest > 1e-9 * G(j, j)) {
      L(j, j) = std::sqrt(rest);
      basis.push_back(j);
      continue;
    }
    // The combination c from L' c = L(j, basis), back to front.
    std::vector<double> c(basis.size());
    for (Index u = basis.size(); u-- > 0;) {
      double s = L(j, basis[u]);
      for (Index v = u + 1; v < basis.size(); ++v) s -= L(basis[v], basis[u]) * c[v];
      c[u] = s / L(basis[u], basis[u]);
    }
    std::string with;
    for (Index u = 0; u < basis.size(); ++u)
      if (std::fabs(c[u]) > 1e-6) with += (with.empty() ? "" : ", ") + quoted(d.names[cols[basis[u]]]);
    error = "the columns are linearly dependent: " + quoted(name) + " is a combination of " +
            (with.empty() ? std::string("the intercept") : with + " (with the intercept)") +
            ", so the unpenalised fit has no unique solution; " + remedy;
    return false;
  }
  return true;
}

// Whether moving along (dA, dB) raises or keeps every observation's
// log-likelihood: at each step k, the change of eta is up for those who
// stop there and down for those who go on.  With freeIntercepts, each
// step's intercept change may be chosen anew.  Changes within tol count
// as none.
bool recedes(const Design& d, const std::vector<double>& dA, const std::vector<double>& dB,
             const std::vector<bool>& kept, bool freeIntercepts, double tol) {
  const int n = d.n, p = d.p, m = d.m;
  std::vector<double> c(n);
  for (int k = 0; k < m; ++k) {
    std::fill(c.begin(), c.end(), 0.0);
    double lift = 0;
    for (int j = 0; j < p; ++j) {
      const double v = dB[j + static_cast<Index>(k) * p];
      if (kept[j] && v != 0) lift += axpy(d, j, v, c.data(), 0, n);
    }
    if (lift != 0)
      for (double& ci : c) ci -= lift;
    // Stopping needs dA + c >= -tol, going on dA + c <= tol.
    double low = -std::numeric_limits<double>::infinity(), high = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i) {
      if (!(d.w[i] > 0) || d.y[i] < k) continue;
      if (d.y[i] == k)
        low = std::max(low, -tol - c[i]);
      else
        high = std::min(high, tol - c[i]);
    }
    if (freeIntercepts ? low > high : (dA[k] < low || dA[k] > high)) return false;
  }
  return true;
}

// Why a fit diverges along (dA, dB), the change of its standardised
// coefficients over the second half of its iterations: empty unless the
// direction recedes (the data are separated), else the message naming a
// small set of columns that still separate (at least one), with the steps
// they separate.
std::string separation(const Design& d, const std::vector<double>& dA, const std::vector<double>& dB,
                       double lambda) {
  const int p = d.p, m = d.m;
  double biggest = 0;
  for (double v : dA) biggest = std::max(biggest, std::fabs(v));
  for (int j = 0; j < p; ++j)
    for (int k = 0; k < m; ++k) biggest = std::max(biggest, std::fabs(dB[j + static_cast<Index>(k) * p]));
  if (!(biggest > 1e-3)) return {};
  const double tol = 1e-6 * biggest;
  std::vector<bool> kept(p, true);
  if (!recedes(d, dA, dB, kept, false, tol)) return {};
  // Columns left out, the least moving first, while the rest still separate.
  std::vector<double> size(p, 0.0);
  for (int j = 0; j < p; ++j)
    for (int k = 0; k < m; ++k) size[j] = std::max(size[j], std::fabs(dB[j + static_cast<Index>(k) * p]));
  std::vector<int> order(p);
  for (int j = 0; j < p; ++j) order[j] = j;
  std::stable_sort(order.begin(), order.end(), [&](int u, int v) { return size[u] < size[v]; });
  int moving = 0;
  for (int j = 0; j < p; ++j) moving += size[j] > 0;
  for (int j : order) {
    if (!(size[j] > 0)) continue;
    kept[j] = false;
    if (moving == 1 || !recedes(d, dA, dB, kept, true, tol))
      kept[j] = true;
    else
      --moving;
  }
  std::string cols, steps;
  for (int j = 0; j < p; ++j)
    if (kept[j] && size[j] > 0) cols += (cols.empty() ? "" : ", ") + quoted(d.names[j]);
  for (int k = 0; k < m; ++k) {
    bool moves = std::fabs(dA[k]) > 1e-3 * biggest;
    for (int j = 0; j < p; ++j) moves = moves || (kept[j] && std::fabs(dB[j + static_cast<Index>(k) * p]) > 1e-3 * biggest);
    if (moves) steps += (steps.empty() ? "" : ", ") + quoted(d.categories[k]);
  }
  char level[32];
  std::snprintf(level, sizeof level, "%.6g", lambda);
  return "the data are separated" + (steps.empty() ? std::string() : " at the step(s) of category " + steps) +
         (cols.empty() ? std::string(" (by the intercepts alone)") : " by " + cols) + ": at penalty " + level +
         " the log-likelihood keeps rising as those coefficients grow without bound, so no finite estimate "
         "exists; fit with a penalty above 0, or merge or leave out what separates";
}

// The dense columns, standardised in place or into a copy.
bool buildDense(const Problem& pr, Design& d, std::string& error) {
  const int n = d.n, p = d.p;
  if (pr.takeX && pr.takeX->data() == pr.x && pr.takeX->size() == static_cast<Index>(n) * p)
    d.xs = std::move(*pr.takeX);  // standardised in place below: out is x
  else
    d.xs.resize(static_cast<Index>(n) * p);
  d.mean.assign(p, 0.0);
  d.scale.assign(p, 1.0);
  d.constant.assign(p, false);
  for (int j = 0; j < p; ++j) {
    double* out = &d.xs[static_cast<Index>(j) * n];
    const double* x = d.xs.data() == pr.x ? out : pr.x + static_cast<Index>(j) * n;
    double mu = 0;
    for (int i = 0; i < n; ++i) {
      if (!std::isfinite(x[i]))
        return error = "column " + quoted(d.names[j]) + " has a value that is not finite (observation " +
                       std::to_string(i + 1) + ")",
               false;
      mu += d.w[i] * x[i];
    }
    double ss = 0;
    for (int i = 0; i < n; ++i) ss += d.w[i] * (x[i] - mu) * (x[i] - mu);
    const double sd = std::sqrt(ss);
    d.constant[j] = !(sd > 0) || sd <= 1e-12 * std::fabs(mu);
    if (d.constant[j] && pr.constantIsFault) return error = "column " + quoted(d.names[j]) + " is constant", false;
    d.mean[j] = mu;
    d.scale[j] = d.constant[j] || !pr.standardize ? 1.0 : sd;
    for (int i = 0; i < n; ++i) out[i] = d.constant[j] ? 0.0 : (x[i] - mu) / d.scale[j];
  }
  d.shift.assign(p, 0.0);
  return true;
}

// The sparse columns: their non-zeros scaled, the centring in shift.
bool buildSparse(const Problem& pr, Design& d, std::string& error) {
  const int n = d.n, p = d.p;
  if (!pr.rowIndex || !pr.values || pr.colStart[0] != 0)
    return error = "the sparse matrix's column starts do not begin at 0", false;
  for (int j = 0; j < p; ++j)
    if (pr.colStart[j + 1] < pr.colStart[j]) return error = "the sparse matrix's column starts decrease", false;
  const Index nnz = static_cast<Index>(pr.colStart[p]);
  d.start.resize(p + 1);
  d.row.resize(nnz);
  d.val.resize(nnz);
  d.mean.assign(p, 0.0);
  d.scale.assign(p, 1.0);
  d.shift.assign(p, 0.0);
  d.constant.assign(p, false);
  Index kept = 0;
  for (int j = 0; j < p; ++j) {
    d.start[j] = kept;
    const Index e0 = pr.colStart[j], e1 = pr.colStart[j + 1];
    double mu = 0, covered = 0;
    for (Index e = e0; e < e1; ++e) {
      const int i = pr.rowIndex[e];
      if (i < 0 || i >= n || (e > e0 && i <= pr.rowIndex[e - 1]))
        return error = "column " + quoted(d.names[j]) + " of the sparse matrix has its rows out of order or range",
               false;
      if (!std::isfinite(pr.values[e]))
        return error = "column " + quoted(d.names[j]) + " has a value that is not finite (observation " +
                       std::to_string(i + 1) + ")",
               false;
      mu += d.w[i] * pr.values[e];
      covered += d.w[i];
    }
    // The zeros' share of the sum of squares, mu^2 each, in one term.
    double ss = mu * mu * std::max(0.0, 1 - covered);
    for (Index e = e0; e < e1; ++e) {
      const double r = pr.values[e] - mu;
      ss += d.w[pr.rowIndex[e]] * r * r;
    }
    const double sd = std::sqrt(ss);
    d.constant[j] = !(sd > 0) || sd <= 1e-12 * std::fabs(mu);
    if (d.constant[j] && pr.constantIsFault) return error = "column " + quoted(d.names[j]) + " is constant", false;
    d.mean[j] = mu;
    if (d.constant[j]) continue;  // no entries: all zero
    d.scale[j] = pr.standardize ? sd : 1.0;
    d.shift[j] = mu / d.scale[j];
    for (Index e = e0; e < e1; ++e) {
      d.row[kept] = pr.rowIndex[e];
      d.val[kept++] = pr.values[e] / d.scale[j];
    }
  }
  d.start[p] = kept;
  d.row.resize(kept);
  d.val.resize(kept);
  return true;
}

// The groups, their units and factors.
bool groups(const Problem& pr, Design& d, std::string& error) {
  const int p = d.p, m = d.m;
  std::vector<int> group = pr.group;
  if (group.empty())
    for (int j = 0; j < p; ++j) group.push_back(j);
  if (static_cast<int>(group.size()) != p) return error = "the groups are not one per column", false;
  int G = 0;
  for (int g : group) {
    if (g < 0) return error = "a negative group", false;
    G = std::max(G, g + 1);
  }
  std::vector<int> columnsIn(G, 0);
  for (int g : group) ++columnsIn[g];
  for (int g = 0; g < G; ++g)
    if (!columnsIn[g]) return error = "group " + std::to_string(g + 1) + " has no columns", false;
  d.lasso = pr.penalty == Penalty::lasso;
  d.groups = d.lasso ? p : G;
  std::vector<double> pf = pr.penaltyFactor;
  if (pf.empty()) pf.assign(d.groups, 1.0);
  if (static_cast<int>(pf.size()) != d.groups)
    return error = std::string("the penalty factors are not one per ") + (d.lasso ? "column" : "group"), false;
  for (double f : pf)
    if (!(f >= 0) || !std::isfinite(f)) return error = "a penalty factor is not a finite number of at least 0", false;
  if (!(pr.alpha > 0 && pr.alpha <= 1)) return error = "alpha is not in (0, 1]", false;
  d.alpha = pr.alpha;
  const Index pm = static_cast<Index>(p) * m;
  d.unitOf.assign(pm, 0);
  if (d.lasso) {
    d.members.resize(pm);
    for (Index t = 0; t < pm; ++t) {
      d.unitOf[t] = static_cast<int>(t);
      d.members[t] = {t};
      d.factor.push_back(pf[t % p]);
      d.unitSize.push_back(1);
      d.groupOfUnit.push_back(static_cast<int>(t % p));
    }
  } else {
    d.members.assign(G, {});
    for (int k = 0; k < m; ++k)
      for (int j = 0; j < p; ++j) {
        const Index t = j + static_cast<Index>(k) * p;
        d.unitOf[t] = group[j];
        d.members[group[j]].push_back(t);
      }
    for (int g = 0; g < G; ++g) {
      d.factor.push_back(pf[g]);
      d.unitSize.push_back(static_cast<int>(d.members[g].size()));
      d.groupOfUnit.push_back(g);
    }
  }
  return true;
}

// The rows in decreasing order of category, stably.
void sortRows(Design& d) {
  const int n = d.n, p = d.p, m = d.m;
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int u, int v) { return d.y[u] > d.y[v]; });
  // A column at a time, through one column's copy.
  const auto permute = [&](auto& v, int columns) {
    std::vector<typename std::decay_t<decltype(v)>::value_type> copy(n);
    for (int c = 0; c < columns; ++c) {
      auto* col = &v[static_cast<Index>(c) * n];
      std::copy(col, col + n, copy.begin());
      for (int i = 0; i < n; ++i) col[i] = copy[order[i]];
    }
  };
  permute(d.w, 1);
  permute(d.y, 1);
  if (!d.offset.empty()) permute(d.offset, m);
  if (!d.sparse) {
    permute(d.xs, p);
  } else {
    // Each column's rows renumbered and put back in increasing order.
    std::vector<int> at(n);
    for (int i = 0; i < n; ++i) at[order[i]] = i;
    std::vector<std::pair<int, double>> entries;
    for (int j = 0; j < p; ++j) {
      entries.clear();
      for (Index e = d.start[j]; e < d.start[j + 1]; ++e) entries.emplace_back(at[d.row[e]], d.val[e]);
      std::sort(entries.begin(), entries.end());
      for (Index e = d.start[j]; e < d.start[j + 1]; ++e) {
        d.row[e] = entries[e - d.start[j]].first;
        d.val[e] = entries[e - d.start[j]].second;
      }
    }
  }
  d.risk.assign(m, 0);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < m && k <= d.y[i]; ++k) ++d.risk[k];
}

bool build(const Problem& pr, Design& d, std::string& error) {
  const int n = pr.n, p = pr.p, K = pr.K;
  if (n < 1) return error = "no observations", false;
  if (p < 0) return error = "a negative number of columns", false;
  if (K < 2) return error = "the response needs at least 2 categories", false;
  d.n = n;
  d.p = p;
  d.m = K - 1;
  const int m = d.m;
  d.names = pr.names;
  if (static_cast<int>(d.names.size()) != p) {
    d.names.clear();
    for (int j = 0; j < p; ++j) d.names.push_back("x" + std::to_string(j + 1));
  }
  d.categories = pr.categories;
  if (static_cast<int>(d.categories.size()) != K) {
    d.categories.clear();
    for (int k = 0; k < K; ++k) d.categories.push_back(std::to_string(k + 1));
  }
  // Weights, scaled to sum to 1.
  d.w.assign(n, 1.0);
  double total = 0;
  for (int i = 0; i < n; ++i) {
    if (pr.weights) d.w[i] = pr.weights[i];
    if (!(d.w[i] >= 0) || !std::isfinite(d.w[i]))
      return error = "weight " + std::to_string(i + 1) + " is not a finite number of at least 0", false;
    total += d.w[i];
  }
  if (!(total > 0)) return error = "every weight is 0", false;
  for (double& v : d.w) v /= total;
  d.y.assign(pr.y, pr.y + n);
  std::vector<double> reached(K, 0.0);
  for (int i = 0; i < n; ++i) {
    if (d.y[i] < 0 || d.y[i] >= K)
      return error = "category " + std::to_string(d.y[i]) + " of observation " + std::to_string(i + 1) +
                     " is not in 0 .. " + std::to_string(K - 1),
             false;
    reached[d.y[i]] += d.w[i];
  }
  for (int k = 0; k < K; ++k)
    if (!(reached[k] > 0))
      return error = "category " + quoted(d.categories[k]) + " has no observations (of positive weight)", false;
  if (pr.offset) {
    d.offset.assign(pr.offset, pr.offset + static_cast<Index>(n) * m);
    for (double v : d.offset)
      if (!std::isfinite(v)) return error = "the offset has a value that is not finite", false;
  }
  // Columns: weighted mean and standard deviation (divisor sum w).
  d.sparse = pr.colStart != nullptr;
  if (d.sparse) {
    if (!buildSparse(pr, d, error)) return false;
  } else {
    if (!pr.x && p > 0) return error = "no design matrix", false;
    if (!buildDense(pr, d, error)) return false;
  }
  if (!groups(pr, d, error)) return false;
  sortRows(d);
  return true;
}

}  // namespace

bool fit_path(const Kernels& kernels, const Problem& pr, const Control& c, Path& path, std::string& error) {
  path = Path{};
  if (!kernels.lassoC || !kernels.yseqlogconstructor || !kernels.maxRow || !kernels.rowCumsum ||
      !kernels.rowCumprod)
    return error = "the NALT routines were not all found", false;
  Design d;
  if (!build(pr, d, error)) return false;
  if (!(c.thresh > 0)) return error = "the tolerance must be above 0", false;
  if (c.maxit < 1) return error = "the iteration limit must be at least 1", false;
  for (double l : c.lambda)
    if (!(l >= 0) || !std::isfinite(l)) return error = "a penalty level is not a finite number of at least 0", false;
  const int n = d.n, p = d.p, m = d.m;
  const Index pm = static_cast<Index>(p) * m;
  const int units = static_cast<int>(d.factor.size());
  path.groups = d.groups;
  double total = 0;
  for (int i = 0; i < n; ++i) total += pr.weights ? pr.weights[i] : 1.0;
  path.sumWeights = total;

  // Constant columns never enter.  Unpenalised columns (and every column,
  // where a level is 0) must be independent for the fit to be unique.
  std::vector<bool> excluded(units, false);
  for (int u = 0; u < units; ++u) {
    bool allConstant = true;
    for (Index t : d.members[u]) allConstant = allConstant && d.constant[t % p];
    excluded[u] = allConstant;
  }
  const bool zeroLevel = std::any_of(c.lambda.begin(), c.lambda.end(), [](double l) { return l == 0; });
  std::vector<int> check;
  for (int j = 0; j < p; ++j) {
    const int u = d.unitOf[j];
    if (zeroLevel || d.factor[u] == 0) check.push_back(j);
  }
  if (!independent(d, check,
                   zeroLevel ? "leave one of them out, or fit penalised levels only"
                             : "leave one of them out, or give them a penalty factor above 0",
                   error))
    return false;

  Solver solver(kernels, d);

  // One level from (a, b): proximal Newton steps.  Each takes the
  // quadratic model of the log-likelihood at the current point, whose
  // Hessian in eta is diagonal (weights w p (1 - p) on the rows at risk
  // of each step), and minimises it with the penalty by cycles of block
  // coordinate descent over a working set of units: the intercepts
  // exactly, each unit by a proximal step with the model's curvature of
  // that block (or a bound of it), through lassoC.  The working set starts
  // from the strong rule (the units at non-zero, the unpenalised ones, and
  // those whose gradient at the start passes 2 lambda - lambdaPrev) and is
  // grown by every unit that violates its optimality condition at a full
  // check.  A step that raises the objective is halved back towards its
  // start.  The level ends where the smallest subgradient of the
  // objective, over every unit and from the full gradient at the
  // coefficients themselves, has norm at most thresh.  Iterations count
  // the cycles.
  Work work, start;
  struct Result {
    int iterations = 0;
    bool converged = false;
    double bound = 0;
    int added = 0;  // units the full check brought into the working set
    std::vector<double> halfA, halfB;  // the iterate half-way, for a diverging fit
  };
  std::vector<double> W, q, lift, curv(pm), cen(pm), wsum(pm), aOld, bOld, curvA(m), v, h;
  // The model's weights at the evaluation in work: W (n x m, on the rows
  // at risk) and their sums, the intercepts' curvatures; every unit's
  // curvature is then to be found anew.
  bool wFresh = false;
  std::vector<char> curvAt(units, 0);
  const auto weights = [&] {
    W.resize(static_cast<Index>(n) * m);
    for (int k = 0; k < m; ++k) {
      const Index o = static_cast<Index>(k) * n;
      double s = 0;
      for (int i = 0; i < d.risk[k]; ++i) {
        const double rt = work.ratio[o + i];
        W[o + i] = d.w[i] * rt * (1 - rt);
        s += W[o + i];
      }
      curvA[k] = s;
    }
    std::fill(curvAt.begin(), curvAt.end(), 0);
    wFresh = true;
  };
  // Each coefficient's column centred on its step's weighted mean (cen, of
  // u_j; wsum the weighted sum), which the intercept takes up: the
  // intercepts are then apart from the coefficients in the model, and an
  // update of a coefficient leaves them at their optimum.  Its curvature:
  // under the lasso and for a group of one column exact; for a group of
  // several, at each step the trace of its block there, which bounds that
  // block's largest eigenvalue.  Unit u's gradient (work.gB) comes in the
  // same pass over its columns.
  const auto curvature = [&](int u) {
    const auto& mem = d.members[u];
    for (Index t : mem) {
      const int j = static_cast<int>(t % p), k = static_cast<int>(t / p);
      double sw, sww, gx;
      moments(d, j, &W[static_cast<Index>(k) * n], &work.grad[static_cast<Index>(k) * n], d.risk[k], sw, sww, gx);
      work.gB[t] = gx - d.shift[j] * work.gA[k];
      wsum[t] = sw;
      cen[t] = curvA[k] > 0 ? sw / curvA[k] : 0.0;
      curv[t] = std::max(0.0, sww - cen[t] * sw);
    }
    if (!d.lasso && mem.size() > static_cast<Index>(m)) {
      std::vector<double> trace(m, 0.0);
      for (Index t : mem) trace[t / p] += curv[t];
      for (Index t : mem) curv[t] = trace[t / p];
    }
    curvAt[u] = 1;
  };
  // `fresh`: work already holds the evaluation at (a, b).
  // `guessA`, `guessB`: where to start instead, a guess of the level's
  // solution (every unit off zero there is off zero at (a, b) too).
  auto solve = [&](std::vector<double>& a, std::vector<double>& b, double lambda, double lambdaPrev,
                   const std::vector<bool>& frozen, bool fresh, const std::vector<double>* guessA = nullptr,
                   const std::vector<double>* guessB = nullptr) {
    Result r;
    const int half = c.maxit / 2;
    std::vector<int> free;
    for (int u = 0; u < units; ++u)
      if (!frozen[u]) free.push_back(u);
    if (!fresh) {
      solver.gradient(a, b, work);
      wFresh = false;
    }
    // The working set.
    std::vector<char> inSet(units, 0);
    std::vector<int> set;
    const double cut = std::max(0.0, 2 * lambda - lambdaPrev);
    for (int u : free) {
      double bn = 0, gn = 0;
      for (Index t : d.members[u]) {
        bn += b[t] * b[t];
        gn += work.gB[t] * work.gB[t];
      }
      if (d.factor[u] == 0 || bn > 0 ||
          std::sqrt(gn) > cut * d.alpha * d.factor[u] * std::sqrt(static_cast<double>(d.unitSize[u]))) {
        inSet[u] = 1;
        set.push_back(u);
      }
    }
    // The working set's bound at the evaluation in work, from its own
    // gradient (and its curvatures there).
    const auto setBound = [&] {
      weights();
      for (int u : set) curvature(u);
      return subgradient(d, work.gA, work.gB, b, lambda, set, nullptr);
    };
    for (bool guess = guessA && guessB;; guess = false) {
      double bound;
      if (guess) {
        // The working set from the start, then the guess (work.eta holds
        // its predictors, continued along the same line): its own bound
        // there decides the Newton steps, the full check after them, from
        // predictors computed afresh.
        a = *guessA;
        b = *guessB;
        solver.ratios(work);
        bound = setBound();
        if (bound <= c.thresh) {
          solver.predictors(a, b, work.eta);
          solver.ratios(work);
          bound = setBound();
        }
      } else {
        std::vector<int> violators;
        r.bound = subgradient(d, work.gA, work.gB, b, lambda, free, &violators);
        if (r.bound <= c.thresh) {
          r.converged = true;
          break;
        }
        if (r.iterations >= c.maxit) break;
        for (int u : violators)
          if (!inSet[u]) {
            inSet[u] = 1;
            set.push_back(u);
            ++r.added;
          }
        bound = r.bound;
      }
      // Newton steps on the working set until its own bound holds.
      while (r.iterations < c.maxit && bound > c.thresh) {
        if (!wFresh) weights();
        q = work.grad;
        for (int u : set)
          if (!curvAt[u]) curvature(u);
        aOld = a;
        bOld = b;
        // The inner tolerance, on the norm of a cycle's steps (each times
        // its curvature), an estimate of the model's subgradient at the
        // cycle's start (the cycle leaves a few hundredths of it): at most
        // thresh, or 1e-2 of the bound, which the model's own error
        // dominates.
        const double tol = std::max(c.thresh, 1e-2 * bound);
        // The model's residual at step k is q_k + lift[k] * W_k over the
        // rows at risk: the intercept's update and a coefficient's centring
        // move only lift, and a coefficient's update touches q_k only where
        // u_j is non-zero.  The intercepts' update, once, makes the residual
        // sum to 0 at each step, and the centred updates keep it there: so
        // u_j's shift drops out of its dot product with the residual.
        lift.assign(m, 0.0);
        double interceptChange = 0;
        for (int k = 0; k < m; ++k) {
          if (!(curvA[k] > 0)) continue;
          const double delta = work.gA[k] / curvA[k];
          a[k] += delta;
          lift[k] = -delta;
          interceptChange += work.gA[k] * work.gA[k];
        }
        for (bool first = true; r.iterations < c.maxit; first = false) {
          if (r.iterations == half) {
            r.halfA = a;
            r.halfB = b;
          }
          double change = first ? interceptChange : 0;
          for (int u : set) {
            const auto& mem = d.members[u];
            v.resize(mem.size());
            h.resize(mem.size());
            for (Index e = 0; e < mem.size(); ++e) {
              const Index t = mem[e];
              const int j = static_cast<int>(t % p), k = static_cast<int>(t / p);
              h[e] = curv[t];
              v[e] = dot(d, j, &q[static_cast<Index>(k) * n], d.risk[k]) + lift[k] * wsum[t] + h[e] * b[t];
            }
            solver.block(u, v.data(), h.data(), lambda);
            double moved = 0;
            for (Index e = 0; e < mem.size(); ++e) {
              const Index t = mem[e];
              const double delta = v[e] - b[t];
              if (delta == 0) continue;
              moved += (h[e] * delta) * (h[e] * delta);
              const int j = static_cast<int>(t % p), k = static_cast<int>(t / p);
              double* qk = &q[static_cast<Index>(k) * n];
              const double* wk = &W[static_cast<Index>(k) * n];
              step(d, j, delta, wk, qk, d.risk[k]);
              lift[k] += delta * cen[t];
              a[k] -= (cen[t] - d.shift[j]) * delta;
              b[t] = v[e];
            }
            change += moved;
          }
          ++r.iterations;
          if (std::sqrt(change) <= tol) break;
        }
        // The predictors afresh (no drift from the updates).
        solver.predictors(a, b, work.eta);
        // The working set's bound at the new point, from its own gradient.
        solver.ratios(work);
        wFresh = false;
        const double before = bound;
        bound = setBound();
        // A step that does not lower the bound is halved back while it
        // raises the objective.
        if (!(bound < before)) {
          solver.predictors(aOld, bOld, start.eta);
          solver.ratios(start);
          const double objective = -solver.loglik(start) + solver.penalty(bOld, lambda);
          double next = -solver.loglik(work) + solver.penalty(b, lambda);
          int halving = 0;
          for (; halving < 40 && next > objective + 1e-13 * (1 + std::fabs(objective)); ++halving) {
            for (int k = 0; k < m; ++k) a[k] = (a[k] + aOld[k]) / 2;
            for (Index t = 0; t < pm; ++t) b[t] = (b[t] + bOld[t]) / 2;
            solver.predictors(a, b, work.eta);
            solver.ratios(work);
            wFresh = false;
            next = -solver.loglik(work) + solver.penalty(b, lambda);
          }
          if (halving > 0) bound = setBound();
        }
        if (bound <= c.thresh) break;
      }
      // The full check: the gradient of the units outside the working set
      // too, at the same predictors.
      for (int u : free)
        if (!inSet[u])
          for (Index t : d.members[u]) {
            const int j = static_cast<int>(t % p), k = static_cast<int>(t / p);
            work.gB[t] = columnDot(d, j, &work.grad[static_cast<Index>(k) * n], d.risk[k], work.gA[k]);
          }
    }
    return r;
  };

  // The intercepts-only fit: in closed form without an offset (step k's
  // log odds of stopping among those who reach it), else by the solver
  // with every group held at zero.
  std::vector<double> a(m, 0.0), b(pm, 0.0);
  {
    std::vector<double> at(m + 1, 0.0);
    for (int i = 0; i < n; ++i) at[d.y[i]] += d.w[i];
    double reach = 1;
    for (int k = 0; k < m; ++k) {
      a[k] = std::log(at[k] / (reach - at[k]));
      reach -= at[k];
    }
    if (!d.offset.empty()) solve(a, b, 0, 0, std::vector<bool>(units, true), false);
    solver.gradient(a, b, work);
    solver.complete(a, b, work);
    double ll, acc;
    solver.evaluate(work, ll, acc);
    path.nullDeviance = -2 * ll * total;
  }
  // The top of the path: the gradient at the fit with every penalised
  // group out (the unpenalised ones fitted), over sqrt(size) * factor *
  // alpha (alpha at least 1e-3 there, as glmnet takes it).
  std::vector<bool> penalisedOut(units);
  bool anyPenalised = false, anyUnpenalised = false;
  for (int u = 0; u < units; ++u) {
    penalisedOut[u] = excluded[u] || d.factor[u] > 0;
    anyPenalised = anyPenalised || (!excluded[u] && d.factor[u] > 0);
    anyUnpenalised = anyUnpenalised || (!excluded[u] && d.factor[u] == 0);
  }
  if (anyUnpenalised) {
    Result r = solve(a, b, 0, 0, penalisedOut, false);
    if (!r.converged && c.lambda.empty())
      return error = "the fit of the unpenalised columns alone did not converge in " + std::to_string(c.maxit) +
                     " iterations, so the path has no top",
             false;
    solver.gradient(a, b, work);  // the penalised units' gradient too
  }
  double top = 0;
  for (int u = 0; u < units; ++u) {
    if (excluded[u] || d.factor[u] == 0) continue;
    double s = 0;
    for (Index t : d.members[u]) s += work.gB[t] * work.gB[t];
    top = std::max(top, std::sqrt(s) / (std::sqrt(static_cast<double>(d.unitSize[u])) * d.factor[u] *
                                        std::max(d.alpha, 1e-3)));
  }
  top *= 1 + kTopMargin;
  path.lambdaMax = top;
  std::vector<double> levels = c.lambda;
  if (levels.empty()) {
    if (!anyPenalised) return error = "no column is penalised, so the path has no top: give the penalties", false;
    if (c.nlambda < 1) return error = "the path needs at least 1 level", false;
    if (!(c.lambdaMinRatio > 0 && c.lambdaMinRatio < 1))
      return error = "the path's end must be a fraction of its top in (0, 1)", false;
    for (int t = 0; t < c.nlambda; ++t)
      levels.push_back(c.nlambda == 1 ? top
                                      : top * std::pow(c.lambdaMinRatio, static_cast<double>(t) / (c.nlambda - 1)));
  }
  if (c.startIntercept && c.startBeta) {
    for (int k = 0; k < m; ++k) {
      a[k] = c.startIntercept[k];
      for (int j = 0; j < p; ++j) {
        const Index t = j + static_cast<Index>(k) * p;
        b[t] = d.constant[j] ? 0.0 : c.startBeta[t] * d.scale[j];
        a[k] += c.startBeta[t] * d.mean[j];
      }
    }
  }

  // The solution before the start and its predictors; the guess.
  std::vector<double> lastA, lastB, lastEta, guessA, guessB, guessEta;
  bool lastConverged = false;
  for (Index l = 0; l < levels.size(); ++l) {
    if (c.progress) c.progress(static_cast<int>(l), static_cast<int>(levels.size()));
    const std::vector<double> startA = a, startB = b;
    // Along a falling path, from the third level on, the start is the line
    // through the last two solutions, continued to this level; the full
    // check decides as from any start.
    bool guess = false;
    if (l >= 2 && levels[l] > 0 && levels[l] < levels[l - 1] && levels[l - 1] < levels[l - 2] && lastConverged) {
      const double ratio = (levels[l - 1] - levels[l]) / (levels[l - 2] - levels[l - 1]);
      if (ratio <= 2) {
        guess = true;
        guessA = a;
        guessB = b;
        for (int k = 0; k < m; ++k) guessA[k] += ratio * (a[k] - lastA[k]);
        for (Index t = 0; t < pm; ++t)
          if (b[t] != 0) guessB[t] += ratio * (b[t] - lastB[t]);
        // The predictors along the same line, on the rows at risk.
        guessEta.resize(work.eta.size());
        for (int k = 0; k < m; ++k)
          for (Index t = static_cast<Index>(k) * n; t < static_cast<Index>(k) * n + d.risk[k]; ++t)
            guessEta[t] = work.eta[t] + ratio * (work.eta[t] - lastEta[t]);
        std::swap(lastEta, work.eta);
        std::swap(work.eta, guessEta);
      }
    }
    if (!guess) lastEta = work.eta;
    Result r = solve(a, b, levels[l], l == 0 ? std::max(top, levels[0]) : levels[l - 1], excluded, l > 0,
                     guess ? &guessA : nullptr, guess ? &guessB : nullptr);
    lastA = startA;
    lastB = startB;
    lastConverged = r.converged;
    // Where the data are separated, the smallest subgradient falls below
    // any bound once the predictors are large enough, though the estimate
    // does not exist: a level that is unpenalised (in part) and ends with
    // a predictor beyond kSeparated, or that stopped at the limit, is
    // checked for a direction along which no observation's log-likelihood
    // falls: the change over the level, or over its second half where it
    // stopped at the limit.  A penalised level is bounded: never separated.
    if (path.separation.empty() && (levels[l] == 0 || anyUnpenalised)) {
      double largest = 0;
      for (int k = 0; k < m; ++k)
        for (int i = 0; i < n; ++i)
          if (d.y[i] >= k) largest = std::max(largest, std::fabs(work.eta[i + static_cast<Index>(k) * n]));
      if (largest > kSeparated || !r.converged) {
        const bool half = !r.converged && !r.halfA.empty();
        const std::vector<double>&fromA = half ? r.halfA : startA, &fromB = half ? r.halfB : startB;
        std::vector<double> dA(m), dB(pm);
        for (int k = 0; k < m; ++k) dA[k] = a[k] - fromA[k];
        for (Index t = 0; t < pm; ++t) dB[t] = b[t] - fromB[t];
        path.separation = separation(d, dA, dB, levels[l]);
        if (!path.separation.empty()) r.converged = false;
      }
    }
    Level out;
    out.lambda = levels[l];
    out.iterations = r.iterations;
    out.converged = r.converged;
    out.bound = r.bound;
    out.screenedBack = r.added;
    double ll, acc;
    solver.complete(a, b, work);
    solver.evaluate(work, ll, acc);
    out.deviance = -2 * ll * total;
    out.accuracy = acc;
    std::vector<bool> on(d.groups, false);
    for (Index t = 0; t < pm; ++t)
      if (b[t] != 0) on[d.groupOfUnit[d.unitOf[t]]] = true;
    out.df = static_cast<int>(std::count(on.begin(), on.end(), true));
    // The coefficients on the original scale: beta / scale, the intercepts
    // taking back the centring.
    out.intercept = a;
    out.beta = b;
    for (int k = 0; k < m; ++k)
      for (int j = 0; j < p; ++j) {
        double& v = out.beta[j + static_cast<Index>(k) * p];
        v /= d.scale[j];
        out.intercept[k] -= v * d.mean[j];
      }
    path.levels.push_back(std::move(out));
  }
  return true;
}

}  // namespace sratio
