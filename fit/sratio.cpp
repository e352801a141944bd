#include "sratio.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <map>

#include "blas.h"

namespace sratio {
namespace {

using Index = std::size_t;

// eta is clamped to +-35 before exp: p then moves by less than 1e-15.
constexpr double kEtaClamp = 35;
// The top of the path is raised by this share of itself, so that rounding
// does not let the group on the boundary in.
constexpr double kTopMargin = 1e-9;

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The problem as the solver sees it: standardised columns, the weights
// scaled to sum to 1, the groups and their factors.
struct Design {
  int n = 0, p = 0, m = 0;  // m = K - 1 steps
  std::vector<double> xs;   // n x p, centred and scaled; a constant column is all zero
  std::vector<double> mean, scale;
  std::vector<bool> constant;
  std::vector<double> w;       // n, summing to 1
  std::vector<double> offset;  // n x m, or empty
  std::vector<std::int32_t> y;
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

class Solver {
 public:
  Solver(const Kernels& k, const Design& d) : k_(k), d_(d) {}

  void predictors(const std::vector<double>& a, const std::vector<double>& b, std::vector<double>& eta) const {
    const int n = d_.n, p = d_.p, m = d_.m;
    eta.resize(static_cast<Index>(n) * m);
    for (int k = 0; k < m; ++k) {
      double* e = &eta[static_cast<Index>(k) * n];
      if (d_.offset.empty())
        std::fill(e, e + n, a[k]);
      else
        for (int i = 0; i < n; ++i) e[i] = a[k] + d_.offset[i + static_cast<Index>(k) * n];
    }
    if (p > 0) blas::gemm_nn(n, m, p, d_.xs.data(), b.data(), eta.data());
  }

  void gradient(const std::vector<double>& a, const std::vector<double>& b, Work& w) const {
    const int n = d_.n, p = d_.p, m = d_.m;
    const Index nm = static_cast<Index>(n) * m;
    predictors(a, b, w.eta);
    w.num.resize(nm);
    w.den.resize(nm);
    w.ratio.resize(nm);
    w.grad.resize(nm);
    for (Index t = 0; t < nm; ++t) {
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
      double s = 0;
      for (int i = 0; i < n; ++i) {
        const double r = w.ratio[c + i] * d_.w[i];
        w.grad[c + i] = k < d_.y[i] ? -r : r;
        s += w.grad[c + i];
      }
      w.gA[k] = s;
    }
    w.gB.assign(static_cast<Index>(p) * m, 0.0);
    if (p > 0) blas::gemm_tn(p, m, n, d_.xs.data(), w.grad.data(), w.gB.data());
  }

  // The proximal step of length `step` at level `lambda` on b, in place;
  // units marked in `frozen` are set to zero.
  void prox(std::vector<double>& b, double step, double lambda, const std::vector<bool>& frozen) const {
    const double threshold = step * lambda * d_.alpha;
    if (d_.lasso) {
      const std::int32_t one = 1, count = static_cast<std::int32_t>(b.size());
      std::vector<double>& wts = scratchWeights_;
      wts.resize(b.size());
      for (Index t = 0; t < b.size(); ++t) wts[t] = d_.factor[t];
      double l = threshold;
      norms_.assign(b.size(), 0.0);
      k_.lassoC(b.data(), &l, wts.data(), &one, &count, norms_.data(), b.data());
    } else {
      // Units of one size in one call: a row of an nGroups x size matrix each.
      for (const auto& [size, units] : bySize_) {
        const Index g = units.size();
        gathered_.resize(g * size);
        for (Index u = 0; u < g; ++u)
          for (int t = 0; t < size; ++t) gathered_[u + t * g] = b[d_.members[units[u]][t]];
        scratchWeights_.resize(g);
        for (Index u = 0; u < g; ++u) scratchWeights_[u] = d_.factor[units[u]];
        norms_.assign(g, 0.0);
        double l = threshold;  // handed back scaled: fresh each call
        const std::int32_t gs = size, ng = static_cast<std::int32_t>(g);
        k_.lassoC(gathered_.data(), &l, scratchWeights_.data(), &gs, &ng, norms_.data(), gathered_.data());
        for (Index u = 0; u < g; ++u)
          for (int t = 0; t < size; ++t) b[d_.members[units[u]][t]] = gathered_[u + t * g];
      }
    }
    const bool ridge = d_.alpha < 1;
    for (Index t = 0; t < b.size(); ++t) {
      const int u = d_.unitOf[t];
      if (frozen[u])
        b[t] = 0;
      else if (ridge)
        b[t] /= 1 + step * lambda * (1 - d_.alpha) * d_.factor[u];
    }
  }

  void prepare() {
    bySize_.clear();
    for (Index u = 0; u < d_.unitSize.size(); ++u) bySize_[d_.unitSize[u]].push_back(static_cast<int>(u));
  }

  // Log-likelihood (weighted mean) and weighted accuracy at the evaluation
  // in w (from gradient()).
  void evaluate(const Work& w, double& loglik, double& accuracy) const {
    const int n = d_.n, m = d_.m, K = m + 1;
    const Index nm = static_cast<Index>(n) * m;
    const std::int32_t rows = n, cols = m, cats = K;
    // Log-likelihood terms: log(1 - p) = -log(den) before the category,
    // log p = eta - log(den) at it, 0 after; their running sum along each
    // row ends in the observation's log-likelihood.
    std::vector<double> terms(nm), sums(nm);
    for (int k = 0; k < m; ++k)
      for (int i = 0; i < n; ++i) {
        const Index t = i + static_cast<Index>(k) * n;
        const double logDen = std::log(w.den[t]);
        terms[t] = k < d_.y[i]    ? -logDen
                   : k == d_.y[i] ? std::clamp(w.eta[t], -kEtaClamp, kEtaClamp) - logDen
                                  : 0.0;
      }
    k_.rowCumsum(terms.data(), &rows, &cols, sums.data());
    loglik = 0;
    for (int i = 0; i < n; ++i) loglik += d_.w[i] * sums[i + static_cast<Index>(m - 1) * n];
    // P(Y = k) = p(k) * prod_{l < k} (1 - p(l)); the running product of
    // 1 - p = 1 / den gives the products, maxRow the most likely.
    std::vector<double> stay(nm), past(nm), prob(static_cast<Index>(n) * K), best(n);
    for (Index t = 0; t < nm; ++t) stay[t] = 1 / w.den[t];
    k_.rowCumprod(stay.data(), &rows, &cols, past.data());
    for (int k = 0; k < K; ++k)
      for (int i = 0; i < n; ++i) {
        const Index t = i + static_cast<Index>(k) * n;
        const double reach = k == 0 ? 1.0 : past[t - n];
        prob[t] = k < m ? reach * (w.num[t] / w.den[t]) : reach;
      }
    k_.maxRow(prob.data(), &rows, &cats, best.data());
    accuracy = 0;
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < K; ++k)
        if (prob[i + static_cast<Index>(k) * n] == best[i]) {
          if (k == d_.y[i]) accuracy += d_.w[i];
          break;
        }
  }

 private:
  const Kernels& k_;
  const Design& d_;
  std::map<int, std::vector<int>> bySize_;
  mutable std::vector<double> gathered_, scratchWeights_, norms_;
};

// The largest eigenvalue of [1 Xs]' W [1 Xs] by power iteration: with the
// logistic curvature of at most 1/4 it bounds the gradient's Lipschitz
// constant (raised by 5%, as the iteration approaches it from below).
// With few columns the matrix itself, (p + 1) x (p + 1), is formed in one
// pass over the data, by blocks of rows, and iterated on; with many, each
// iteration multiplies by [1 Xs] and its transpose, two passes.
double curvature(const Design& d) {
  const int n = d.n, p = d.p;
  std::vector<double> v(p + 1, 1.0), w(p + 1);
  double lambda = 1;
  if (p + 1 <= 256) {
    const int q = p + 1;
    constexpr int kRows = 256;
    std::vector<double> g(static_cast<Index>(q) * q, 0.0), s(static_cast<Index>(kRows) * q);
    for (int i0 = 0; i0 < n; i0 += kRows) {
      const int b = std::min(kRows, n - i0);
      for (int i = 0; i < b; ++i) s[i] = std::sqrt(d.w[i0 + i]);
      for (int j = 0; j < p; ++j) {
        const double* x = d.xs.data() + static_cast<Index>(j) * n + i0;
        double* t = s.data() + static_cast<Index>(j + 1) * kRows;
        for (int i = 0; i < b; ++i) t[i] = s[i] * x[i];
      }
      for (int a = 0; a < q; ++a) {
        const double* sa = s.data() + static_cast<Index>(a) * kRows;
        for (int c = 0; c <= a; ++c) {
          const double* sc = s.data() + static_cast<Index>(c) * kRows;
          double acc[4] = {0, 0, 0, 0};
          int i = 0;
          for (; i + 4 <= b; i += 4)
            for (int k = 0; k < 4; ++k) acc[k] += sa[i + k] * sc[i + k];
          for (; i < b; ++i) acc[0] += sa[i] * sc[i];
          g[a + static_cast<Index>(c) * q] += (acc[0] + acc[1]) + (acc[2] + acc[3]);
        }
      }
    }
    for (int a = 0; a < q; ++a)
      for (int c = a + 1; c < q; ++c) g[a + static_cast<Index>(c) * q] = g[c + static_cast<Index>(a) * q];
    for (int it = 0; it < 100; ++it) {
      for (int a = 0; a < q; ++a) {
        double t = 0;
        for (int c = 0; c < q; ++c) t += g[a + static_cast<Index>(c) * q] * v[c];
        w[a] = t;
      }
      double norm = 0;
      for (double t : w) norm += t * t;
      norm = std::sqrt(norm);
      if (!(norm > 0)) return 1;
      lambda = norm;
      for (int j = 0; j <= p; ++j) v[j] = w[j] / norm;
    }
    return lambda * 1.05;
  }
  std::vector<double> xv(n), wxv(n);
  for (int it = 0; it < 100; ++it) {
    for (int i = 0; i < n; ++i) xv[i] = v[0];
    blas::gemv_n(n, p, d.xs.data(), v.data() + 1, xv.data());
    double s = 0;
    for (int i = 0; i < n; ++i) {
      wxv[i] = d.w[i] * xv[i];
      s += wxv[i];
    }
    w[0] = s;
    std::fill(w.begin() + 1, w.end(), 0.0);
    blas::gemv_t(n, p, d.xs.data(), wxv.data(), w.data() + 1);
    double norm = 0;
    for (double t : w) norm += t * t;
    norm = std::sqrt(norm);
    if (!(norm > 0)) return 1;
    lambda = norm;
    for (int j = 0; j <= p; ++j) v[j] = w[j] / norm;
  }
  return lambda * 1.05;
}

// Whether the columns in `cols` (with the intercept) are linearly
// independent on the observations of positive weight.  If not, false with
// a message naming a dependent column and those it combines.  Cholesky
// factor of their weighted Gram matrix (centred columns), column by
// column: a residual below 1e-9 of the column's own length is dependence.
bool independent(const Design& d, const std::vector<int>& cols, const char* remedy, std::string& error) {
  const int n = d.n, q = static_cast<int>(cols.size());
  if (q == 0) return true;
  std::vector<double> sx(static_cast<Index>(n) * q);
  for (int a = 0; a < q; ++a)
    for (int i = 0; i < n; ++i)
      sx[i + static_cast<Index>(a) * n] = std::sqrt(d.w[i]) * d.xs[i + static_cast<Index>(cols[a]) * n];
  std::vector<double> g(static_cast<Index>(q) * q, 0.0), l(static_cast<Index>(q) * q, 0.0);
  blas::gemm_tn(q, q, n, sx.data(), sx.data(), g.data());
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
    for (int j = 0; j < p; ++j) {
      const double v = dB[j + static_cast<Index>(k) * p];
      if (!kept[j] || v == 0) continue;
      const double* x = &d.xs[static_cast<Index>(j) * n];
      for (int i = 0; i < n; ++i) c[i] += x[i] * v;
    }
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
  // Groups.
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
  solver.prepare();
  const double L = 0.25 * curvature(d);
  const double step = 1 / L;

  // One level by FISTA from (a, b), its momentum restarted whenever it
  // points against the step just taken (O'Donoghue and Candes' gradient
  // restart).  The step from y to x is a proximal gradient step of length
  // s = 1/L, so (y - x)/s - grad(y) + grad(x) is a subgradient of the
  // objective at x, of norm at most 2 |y - x| / s: the level ends where
  // that is at most thresh.
  Work work;
  struct Result {
    int iterations = 0;
    bool converged = false;
    double bound = 0;
    std::vector<double> halfA, halfB;  // the iterate half-way, for a diverging fit
  };
  auto solve = [&](std::vector<double>& a, std::vector<double>& b, double lambda,
                   const std::vector<bool>& frozen) {
    Result r;
    std::vector<double> yA = a, yB = b, nextA(m), nextB(pm);
    double tk = 1;
    const int half = c.maxit / 2;
    for (; r.iterations < c.maxit && !r.converged;) {
      if (r.iterations == half) {
        r.halfA = a;
        r.halfB = b;
      }
      solver.gradient(yA, yB, work);
      for (Index t = 0; t < pm; ++t) nextB[t] = yB[t] + step * work.gB[t];
      for (int k = 0; k < m; ++k) nextA[k] = yA[k] + step * work.gA[k];
      solver.prox(nextB, step, lambda, frozen);
      double moved = 0, against = 0;
      for (Index t = 0; t < pm; ++t) {
        moved += (yB[t] - nextB[t]) * (yB[t] - nextB[t]);
        against += (yB[t] - nextB[t]) * (nextB[t] - b[t]);
      }
      for (int k = 0; k < m; ++k) {
        moved += (yA[k] - nextA[k]) * (yA[k] - nextA[k]);
        against += (yA[k] - nextA[k]) * (nextA[k] - a[k]);
      }
      ++r.iterations;
      r.bound = 2 * std::sqrt(moved) / step;
      r.converged = r.bound <= c.thresh;
      const double tNext = against > 0 ? 1 : (1 + std::sqrt(1 + 4 * tk * tk)) / 2;
      const double momentum = against > 0 ? 0 : (tk - 1) / tNext;
      for (Index t = 0; t < pm; ++t) yB[t] = nextB[t] + momentum * (nextB[t] - b[t]);
      for (int k = 0; k < m; ++k) yA[k] = nextA[k] + momentum * (nextA[k] - a[k]);
      b.swap(nextB);
      a.swap(nextA);
      tk = tNext;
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
    if (!d.offset.empty()) solve(a, b, 0, std::vector<bool>(units, true));
    solver.gradient(a, b, work);
    double ll, acc;
    solver.evaluate(work, ll, acc);
    path.nullDeviance = -2 * ll * total;
  }
  // The top of the path: the gradient at the fit with every penalised
  // group out (the unpenalised ones fitted), over sqrt(size) * factor *
  // alpha (alpha at least 1e-3 there, as glmnet takes it).
  std::vector<bool> penalisedOut(units), none(units, false);
  bool anyPenalised = false, anyUnpenalised = false;
  for (int u = 0; u < units; ++u) {
    penalisedOut[u] = excluded[u] || d.factor[u] > 0;
    anyPenalised = anyPenalised || (!excluded[u] && d.factor[u] > 0);
    anyUnpenalised = anyUnpenalised || (!excluded[u] && d.factor[u] == 0);
  }
  if (anyUnpenalised) {
    Result r = solve(a, b, 0, penalisedOut);
    if (!r.converged && c.lambda.empty())
      return error = "the fit of the unpenalised columns alone did not converge in " + std::to_string(c.maxit) +
                     " iterations, so the path has no top",
             false;
    solver.gradient(a, b, work);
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

  for (Index l = 0; l < levels.size(); ++l) {
    if (c.progress) c.progress(static_cast<int>(l), static_cast<int>(levels.size()));
    Result r = solve(a, b, levels[l], excluded);
    Level out;
    out.lambda = levels[l];
    out.iterations = r.iterations;
    out.converged = r.converged;
    out.bound = r.bound;
    solver.gradient(a, b, work);
    double ll, acc;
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
    // A level that stopped at the limit while moving along a direction in
    // which no observation's log-likelihood falls diverges: the data are
    // separated there, and the estimate does not exist.
    if (!r.converged && path.separation.empty() && !r.halfA.empty()) {
      std::vector<double> dA(m), dB(pm);
      for (int k = 0; k < m; ++k) dA[k] = a[k] - r.halfA[k];
      for (Index t = 0; t < pm; ++t) dB[t] = b[t] - r.halfB[t];
      path.separation = separation(d, dA, dB, levels[l]);
    }
    path.levels.push_back(std::move(out));
  }
  return true;
}

}  // namespace sratio
