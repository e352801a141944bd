// nalt_fit: a worked model fit with NALT as its numerical core.
//
// Fits a group-lasso penalised sequential (continuation-ratio) logit model
// to synthetic data by proximal gradient descent (FISTA) along a decreasing
// path of penalty levels, and prints the path.  The model has K ordered
// categories and, for observation i and step k = 0 .. K-2, the linear
// predictor eta(i, k) = alpha(k) + x(i) . beta(., k) with
// P(Y = k | Y >= k) = sigmoid(eta(i, k)).  Each covariate's K-1
// coefficients form one group, so a covariate enters the model or leaves
// it as a whole.
//
// NALT does the model-specific steps, loaded at run time by its module name
// (dlopen and dlsym, as the host does):
//   yseqlogconstructor  with num = exp(eta), den = 1 + exp(eta) gives p
//                       before each observation's category and 1 - p at it:
//                       the gradient of the log-likelihood in eta, up to sign;
//   lassoC              the proximal step on the coefficients (group mode,
//                       one group per covariate; --lasso: scalar mode);
//   rowCumprod          of 1 - p, the probability of getting past each step;
//   rowCumsum           of the log-likelihood terms, each observation's total;
//   maxRow              of the category probabilities, the most likely one.
//
// The data are synthetic (the default) or the user's own CSV file.  The
// covariates are standardised for the fit (the penalty applies to the
// standardised coefficients) and the coefficients are reported on the
// original scale.  At each penalty level lambda the fit minimises
//   -(1/n) loglik + lambda * sqrt(K - 1) * sum_j |beta_j|_2
// (the lasso: lambda * sum |beta|), and stops where the optimality
// conditions hold to within --tol.
//
//   nalt_fit [--n N] [--p P] [--k K] [--true G] [--seed S] [--write-data FILE.csv]
//            [--data FILE.csv --response NAME [--levels a,b,c] [--sep S] [--weights COLUMN]]
//            [--groups term|column]
//            [--path L | --penalties l1,l2,...] [--lasso] [--tol T]
//            [--max-iter I] [--coef FILE.csv] [--plot FILE.svg] [--lib DIR]

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fit_data.h"
#include "fit_plot.h"
#include "nalt.h"

namespace {

struct Nalt {
  decltype(&::lassoC) lasso;
  decltype(&::yseqlogconstructor) yseq;
  decltype(&::maxRow) rowMax;
  decltype(&::rowCumsum) cumsum;
  decltype(&::rowCumprod) cumprod;
};

bool load(const std::string& dir, Nalt& nalt) {
  const std::string path = dir + "/NALT.so";
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    std::fprintf(stderr, "nalt_fit: cannot load %s: %s\n", path.c_str(), dlerror());
    return false;
  }
  auto sym = [&](const char* name) {
    void* p = dlsym(h, name);
    if (!p) std::fprintf(stderr, "nalt_fit: %s has no %s\n", path.c_str(), name);
    return p;
  };
  nalt.lasso = reinterpret_cast<decltype(nalt.lasso)>(sym("lassoC"));
  nalt.yseq = reinterpret_cast<decltype(nalt.yseq)>(sym("yseqlogconstructor"));
  nalt.rowMax = reinterpret_cast<decltype(nalt.rowMax)>(sym("maxRow"));
  nalt.cumsum = reinterpret_cast<decltype(nalt.cumsum)>(sym("rowCumsum"));
  nalt.cumprod = reinterpret_cast<decltype(nalt.cumprod)>(sym("rowCumprod"));
  return nalt.lasso && nalt.yseq && nalt.rowMax && nalt.cumsum && nalt.cumprod;
}

struct Options {
  int n = 5000, p = 50, k = 4, trueGroups = 8, path = 20, maxIter = 100000;
  unsigned seed = 1;
  bool lasso = false;
  double tol = 1e-10;
  char sep = 0;
  std::vector<double> penalties;
  std::string data, response, weights, groups = "column", coef, plot, writeData;
  std::vector<std::string> levels;
  std::string lib = NALT_DEFAULT_LIBRARY_DIR;
};

// The help, on stdout with status 0 when asked for, else on stderr with 2.
[[noreturn]] void usage(bool asked = false) {
  std::fprintf(asked ? stdout : stderr,
               "usage: nalt_fit [options]\n"
               "Fits a sequential (continuation-ratio) logit model, P(Y = k | Y >= k) = sigmoid(alpha_k +\n"
               "x beta_k), along a path of penalty levels lambda, minimising\n"
               "  -(1/n) loglik + lambda * sqrt(K - 1) * sum_j |beta_j|_2   (group lasso; --lasso: lambda * sum |beta|)\n"
               "on covariates standardised to mean 0 and variance 1 (divisor n).  With K = 2 the model is of\n"
               "P(Y = first category): every sign is the reverse of glm's, which models the second.\n"
               "  --n N             synthetic observations (default 5000)\n"
               "  --p P             synthetic covariates (default 50)\n"
               "  --k K             synthetic ordered categories, at least 2 (default 4)\n"
               "  --true G          synthetic covariates with an effect (default 8)\n"
               "  --seed S          seed of the synthetic data (default 1)\n"
               "  --write-data F    write the data fitted to the CSV file F (rerun it with --data F --response y)\n"
               "  --data FILE.csv   fit this CSV file instead (RFC 4180, a header row); covariates are numbers,\n"
               "                    TRUE/FALSE or labels (treatment dummies named as R's model.matrix names them)\n"
               "  --response NAME   its column of ordered categories (integers, or labels with --levels)\n"
               "  --levels a,b,c    the response's labels, in their order\n"
               "  --sep S           the file's separator: ',', ';' (decimal commas, as write.csv2 writes) or tab\n"
               "                    (default: the one the header uses)\n"
               "  --weights COLUMN  the file's column of observation weights (numbers >= 0), not a covariate\n"
               "  --groups G        the penalty's groups: term (a label column's dummies together) or column\n"
               "                    (each design column alone; default)\n"
               "  --path L          L penalty levels, from the top of the path (the smallest penalty at which no\n"
               "                    covariate is in the model) down to 2%% of it (default 20)\n"
               "  --penalties l,... these penalty levels instead, in this order (0: unpenalised)\n"
               "  --lasso           plain lasso on single coefficients instead of the group lasso\n"
               "  --tol T           stop a level where the optimality conditions hold to within T: the objective\n"
               "                    has a subgradient of Euclidean norm at most T at the coefficients, on the\n"
               "                    standardised scale (default 1e-10)\n"
               "  --max-iter I      iterations per penalty level at most (default 100000)\n"
               "  --coef FILE.csv   write the path's coefficients, on the original scale\n"
               "  --plot FILE.svg   draw each covariate's coefficient norm (standardised) against the penalty\n"
               "  --lib DIR         directory holding NALT.so (default: the build's, or $NALT_LIBRARY_DIR)\n"
               "  --help            this help\n");
  std::exit(asked ? 0 : 2);
}

std::vector<std::string> split_list(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = s.find(',', start);
    out.push_back(s.substr(start, comma - start));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

double parse_double(const std::string& s, double lo) {
  char* end;
  const double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || *end || !(v >= lo) || !std::isfinite(v)) usage();
  return v;
}

Options parse(int argc, char** argv) {
  Options o;
  if (const char* env = std::getenv("NALT_LIBRARY_DIR")) o.lib = env;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    auto number = [&](int lo) {
      char* end;
      const long v = std::strtol(value(), &end, 10);
      if (*end || v < lo || v > 100000000) usage();
      return static_cast<int>(v);
    };
    if (a == "--n")
      o.n = number(2);
    else if (a == "--p")
      o.p = number(1);
    else if (a == "--k")
      o.k = number(2);
    else if (a == "--true")
      o.trueGroups = number(0);
    else if (a == "--seed")
      o.seed = static_cast<unsigned>(number(0));
    else if (a == "--path")
      o.path = number(1);
    else if (a == "--penalties")
      for (const std::string& t : split_list(value())) o.penalties.push_back(parse_double(t, 0));
    else if (a == "--lasso")
      o.lasso = true;
    else if (a == "--tol")
      o.tol = parse_double(value(), 0);
    else if (a == "--max-iter")
      o.maxIter = number(1);
    else if (a == "--data")
      o.data = value();
    else if (a == "--response")
      o.response = value();
    else if (a == "--levels")
      o.levels = split_list(value());
    else if (a == "--weights")
      o.weights = value();
    else if (a == "--groups") {
      o.groups = value();
      if (o.groups != "term" && o.groups != "column") usage();
    } else if (a == "--coef")
      o.coef = value();
    else if (a == "--plot")
      o.plot = value();
    else if (a == "--write-data")
      o.writeData = value();
    else if (a == "--sep") {
      const std::string v = value();
      o.sep = v == "," ? ',' : v == ";" ? ';' : v == "tab" || v == "\t" ? '\t' : 0;
      if (!o.sep) usage();
    } else if (a == "--help" || a == "-h")
      usage(true);
    else if (a == "--lib")
      o.lib = value();
    else
      usage();
  }
  if (o.data.empty() != o.response.empty() || (o.data.empty() && !o.weights.empty())) usage();
  o.trueGroups = std::min(o.trueGroups, o.p);
  return o;
}

using fit::Data;

// Everything one evaluation of the model at (alpha, beta) gives.
struct Fit {
  std::vector<double> eta, num, den, ratio, grad;  // n x m
  double loglik = 0, accuracy = 0;
};

class Model {
 public:
  Model(const Data& d, const Nalt& nalt) : d_(d), nalt_(nalt) {}

  // Linear predictors, then the ratios from yseqlogconstructor, and the
  // gradient of the mean log-likelihood in alpha and beta.
  void gradient(const std::vector<double>& alpha, const std::vector<double>& beta, Fit& f,
                std::vector<double>& gAlpha, std::vector<double>& gBeta) const {
    const int n = d_.n, p = d_.p, m = d_.m;
    const std::size_t nm = static_cast<std::size_t>(n) * m;
    f.eta.assign(nm, 0.0);
    f.num.resize(nm);
    f.den.resize(nm);
    f.ratio.resize(nm);
    for (int k = 0; k < m; ++k) {
      double* e = &f.eta[static_cast<std::size_t>(k) * n];
      for (int i = 0; i < n; ++i) e[i] = alpha[k];
      for (int j = 0; j < p; ++j) {
        const double b = beta[j + static_cast<std::size_t>(k) * p];
        if (b == 0) continue;
        const double* xj = &d_.x[static_cast<std::size_t>(j) * n];
        for (int i = 0; i < n; ++i) e[i] += xj[i] * b;
      }
    }
    // exp stays finite: |eta| <= 35 changes p by less than 1e-15.
    for (std::size_t t = 0; t < nm; ++t) {
      f.num[t] = std::exp(std::clamp(f.eta[t], -35.0, 35.0));
      f.den[t] = 1 + f.num[t];
    }
    const int32_t rows = n, cols = m;
    nalt_.yseq(f.num.data(), f.den.data(), &rows, &cols, d_.y.data(), f.ratio.data());
    // d loglik / d eta(i, k): -p before the category, 1 - p at it, 0 after;
    // the ratio matrix holds p, 1 - p and 0 there.
    f.grad = f.ratio;
    for (int k = 0; k < m; ++k)
      for (int i = 0; i < n; ++i)
        if (k < d_.y[i]) f.grad[i + static_cast<std::size_t>(k) * n] *= -1;
    gAlpha.assign(m, 0.0);
    gBeta.assign(static_cast<std::size_t>(p) * m, 0.0);
    for (int k = 0; k < m; ++k) {
      const double* g = &f.grad[static_cast<std::size_t>(k) * n];
      double s = 0;
      for (int i = 0; i < n; ++i) s += g[i];
      gAlpha[k] = s / n;
      for (int j = 0; j < p; ++j) {
        const double* xj = &d_.x[static_cast<std::size_t>(j) * n];
        double dot = 0;
        for (int i = 0; i < n; ++i) dot += xj[i] * g[i];
        gBeta[j + static_cast<std::size_t>(k) * p] = dot / n;
      }
    }
  }

  // Log-likelihood and training accuracy from the ratios of gradient().
  void evaluate(Fit& f) const {
    const int n = d_.n, m = d_.m, K = m + 1;
    const std::size_t nm = static_cast<std::size_t>(n) * m;
    const int32_t rows = n, cols = m, cats = K;
    // Log-likelihood terms: log(1 - p) = -log(den) before the category,
    // log p = eta - log(den) at it, 0 after; their running sum along each
    // row ends in the observation's log-likelihood.
    std::vector<double> terms(nm), sums(nm);
    for (int k = 0; k < m; ++k)
      for (int i = 0; i < n; ++i) {
        const std::size_t t = i + static_cast<std::size_t>(k) * n;
        const double logDen = std::log(f.den[t]);
        terms[t] = k < d_.y[i] ? -logDen : k == d_.y[i] ? std::clamp(f.eta[t], -35.0, 35.0) - logDen : 0.0;
      }
    nalt_.cumsum(terms.data(), &rows, &cols, sums.data());
    f.loglik = 0;
    for (int i = 0; i < n; ++i) f.loglik += sums[i + static_cast<std::size_t>(m - 1) * n];
    // P(Y = k) = p(k) * prod_{l < k} (1 - p(l)); the running product of
    // 1 - p = 1 / den gives the products.
    std::vector<double> stay(nm), past(nm), prob(static_cast<std::size_t>(n) * K), best(n);
    for (std::size_t t = 0; t < nm; ++t) stay[t] = 1 / f.den[t];
    nalt_.cumprod(stay.data(), &rows, &cols, past.data());
    for (int i = 0; i < n; ++i) {
      for (int k = 0; k < K; ++k) {
        const double reach = k == 0 ? 1.0 : past[i + static_cast<std::size_t>(k - 1) * n];
        const double stop =
            k < m ? f.num[i + static_cast<std::size_t>(k) * n] / f.den[i + static_cast<std::size_t>(k) * n]
                  : 1.0;
        prob[i + static_cast<std::size_t>(k) * n] = reach * stop;
      }
    }
    nalt_.rowMax(prob.data(), &rows, &cats, best.data());
    int right = 0;
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < K; ++k)
        if (prob[i + static_cast<std::size_t>(k) * n] == best[i]) {
          right += k == d_.y[i];
          break;
        }
    f.accuracy = static_cast<double>(right) / n;
  }

 private:
  const Data& d_;
  const Nalt& nalt_;
};

// Largest eigenvalue of [1 X]' [1 X] / n, by power iteration: with the
// logistic curvature of at most 1/4 it bounds the gradient's Lipschitz
// constant.
double curvature(const Data& d) {
  const int n = d.n, p = d.p;
  std::vector<double> v(p + 1, 1.0), w(p + 1), xv(n);
  double lambda = 1;
  for (int it = 0; it < 50; ++it) {
    for (int i = 0; i < n; ++i) {
      double s = v[0];
      for (int j = 0; j < p; ++j) s += d.x[i + static_cast<std::size_t>(j) * n] * v[j + 1];
      xv[i] = s;
    }
    w[0] = 0;
    for (int i = 0; i < n; ++i) w[0] += xv[i];
    for (int j = 0; j < p; ++j) {
      double s = 0;
      for (int i = 0; i < n; ++i) s += d.x[i + static_cast<std::size_t>(j) * n] * xv[i];
      w[j + 1] = s;
    }
    double norm = 0;
    for (double t : w) norm += t * t;
    norm = std::sqrt(norm);
    lambda = norm / n;
    for (int j = 0; j <= p; ++j) v[j] = w[j] / norm;
  }
  return lambda;
}

// Names of the covariates in `now` but not in `before` (prefixed '+') and
// the other way round ('-'), at most a few.
std::string changes(const Data& d, const std::vector<bool>& before, const std::vector<bool>& now) {
  std::string out;
  int shown = 0, more = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (int j = 0; j < d.p; ++j) {
      const bool entered = now[j] && !before[j], left = !now[j] && before[j];
      if (pass == 0 ? !entered : !left) continue;
      if (shown == 6) {
        ++more;
        continue;
      }
      out += (out.empty() ? "" : " ") + std::string(pass == 0 ? "+" : "-") + d.names[j];
      ++shown;
    }
  if (more) out += " (" + std::to_string(more) + " more)";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  Nalt nalt;
  if (!load(o.lib, nalt)) return 1;
  const auto started = std::chrono::steady_clock::now();
  Data d;
  std::string error;
  if (o.data.empty()) {
    d = fit::simulate(o.n, o.p, o.k, o.trueGroups, o.seed);
  } else if (!fit::read_csv(o.data, o.response, o.weights, o.levels, o.sep, d, error)) {
    std::fprintf(stderr, "nalt_fit: %s\n", error.c_str());
    return 1;
  }
  for (const std::string& note : d.notes) std::fprintf(stderr, "nalt_fit: %s: note: %s\n", o.data.c_str(), note.c_str());
  if (!d.weights.empty() || o.groups == "term")
    std::fprintf(stderr, "nalt_fit: warning: this fit does not use --weights or --groups term yet: every "
                         "observation weighs 1, every design column is its own group\n");
  if (!o.writeData.empty()) {
    std::FILE* out = std::fopen(o.writeData.c_str(), "w");
    if (out) fit::write_csv(d, out);
    if (!out || std::fclose(out) != 0) {
      std::fprintf(stderr, "nalt_fit: cannot write %s\n", o.writeData.c_str());
      return 1;
    }
  }
  // The fit runs on standardised covariates: the step size and the penalty
  // do not depend on the units of the data.
  std::vector<double> mean, scale;
  if (!fit::standardise(d, mean, scale, error)) {
    std::fprintf(stderr, "nalt_fit: %s: %s\n", o.data.c_str(), error.c_str());
    return 1;
  }
  // Dependent covariates leave an unpenalised fit without a unique
  // solution; penalised levels alone are asked for by --penalties.
  const bool penalisedOnly =
      !o.penalties.empty() && *std::min_element(o.penalties.begin(), o.penalties.end()) > 0;
  if (!penalisedOnly && !fit::independent(d, error)) {
    std::fprintf(stderr, "nalt_fit: %s: %s\n", o.data.empty() ? "synthetic data" : o.data.c_str(), error.c_str());
    return 1;
  }
  const bool synthetic = o.data.empty();
  const Model model(d, nalt);
  const int p = d.p, m = d.m;
  const std::size_t pm = static_cast<std::size_t>(p) * m;
  const double step = 1 / (0.25 * curvature(d));
  const bool progress = isatty(STDERR_FILENO);

  // Group mode: one group per covariate, its m coefficients a row of the
  // p x m coefficient matrix.  Scalar mode: every coefficient on its own.
  const int32_t groupSize = o.lasso ? 1 : m, nGroups = o.lasso ? static_cast<int32_t>(pm) : p;
  std::vector<double> weights(nGroups, 1.0), norms(nGroups);
  auto prox = [&](std::vector<double>& beta, double level) {
    double lambda = step * level;  // handed back scaled in group mode: fresh each call
    std::fill(norms.begin(), norms.end(), 0.0);
    nalt.lasso(beta.data(), &lambda, weights.data(), &groupSize, &nGroups, norms.data(), beta.data());
  };

  // The intercepts alone, exactly: with no covariates the maximum
  // likelihood gives step k the log odds of stopping there among those who
  // reach it.  The gradient there gives the top of the path.
  std::vector<double> alpha(m), beta(pm, 0.0), gAlpha, gBeta;
  {
    std::vector<double> at(m + 1, 0.0);
    for (int32_t c : d.y) at[c] += 1;
    double reach = d.n;
    for (int k = 0; k < m; ++k) {
      alpha[k] = std::log(at[k] / (reach - at[k]));
      reach -= at[k];
    }
  }
  Fit f;
  model.gradient(alpha, beta, f, gAlpha, gBeta);
  double top = 0;
  for (int j = 0; j < nGroups; ++j) {
    double s = 0;
    for (int t = 0; t < groupSize; ++t) {
      const double g = o.lasso ? gBeta[j] : gBeta[j + static_cast<std::size_t>(t) * p];
      s += g * g;
    }
    top = std::max(top, std::sqrt(s) / std::sqrt(static_cast<double>(groupSize)));
  }
  // The top of the path: the smallest penalty at which every covariate is
  // out, raised by 1e-9 of itself so that rounding does not let the one
  // on the boundary in.
  top *= 1 + 1e-9;
  std::vector<double> levels = o.penalties;
  for (int l = 0; levels.empty() && l < o.path; ++l) {
    levels.clear();
    for (int t = 0; t < o.path; ++t)
      levels.push_back(o.path == 1 ? top : top * std::pow(0.02, static_cast<double>(t) / (o.path - 1)));
  }

  std::FILE* coef = nullptr;
  if (!o.coef.empty()) {
    coef = std::fopen(o.coef.c_str(), "w");
    if (!coef) {
      std::fprintf(stderr, "nalt_fit: cannot write %s\n", o.coef.c_str());
      return 1;
    }
    std::fprintf(coef, "level,penalty,term,category,value\n");
  }
  // The coefficients on the original scale: beta / scale, and the
  // intercepts taking back the centring.
  auto original = [&](std::vector<double>& a, std::vector<double>& b) {
    a = alpha;
    b = beta;
    for (int k = 0; k < m; ++k)
      for (int j = 0; j < p; ++j) {
        double& v = b[j + static_cast<std::size_t>(k) * p];
        v /= scale[j];
        a[k] -= v * mean[j];
      }
  };

  const bool unpenalised = *std::max_element(levels.begin(), levels.end()) == 0;
  const char* penalty = unpenalised ? "unpenalised" : o.lasso ? "lasso" : "group lasso";
  if (synthetic)
    std::printf("sequential logit, %s: n = %d, p = %d, K = %d, %d covariates with an effect, seed %u\n", penalty,
                d.n, p, m + 1, o.trueGroups, o.seed);
  else {
    std::string order;
    for (const std::string& c : d.categories) order += (order.empty() ? "" : " < ") + c;
    const char* sep = d.separator == ';' ? "';' with decimal commas" : d.separator == '\t' ? "tab" : "','";
    std::printf("sequential logit, %s: %s (separator %s), n = %d, p = %d, K = %d (%s)\n", penalty,
                o.data.c_str(), sep, d.n, p, m + 1, order.c_str());
  }
  if (synthetic)
    std::printf("%10s %8s %8s %7s %12s %10s %9s %6s  %s\n", "penalty", "active", "found", "false", "loglik",
                "deviance", "train acc", "iters", "covariates in (+) and out (-)");
  else
    std::printf("%10s %8s %12s %10s %9s %6s  %s\n", "penalty", "active", "loglik", "deviance", "train acc",
                "iters", "covariates in (+) and out (-)");
  fit::Path path;  // for --plot
  path.names = d.names;
  std::vector<double> yBeta = beta, yAlpha = alpha;
  std::vector<bool> wasOn(p, false);
  int unconverged = 0;
  for (std::size_t l = 0; l < levels.size(); ++l) {
    const double level = levels[l];
    if (progress) std::fprintf(stderr, "fitting penalty %zu of %zu (%.5f)...", l + 1, levels.size(), level);
    // FISTA from the previous level's solution, its momentum restarted
    // whenever it points against the step just taken (O'Donoghue and
    // Candes' gradient restart).
    double tk = 1;
    int it = 0;
    bool converged = false;
    for (; it < o.maxIter && !converged; ++it) {
      model.gradient(yAlpha, yBeta, f, gAlpha, gBeta);
      std::vector<double> nextBeta(pm), nextAlpha(m);
      for (std::size_t t = 0; t < pm; ++t) nextBeta[t] = yBeta[t] + step * gBeta[t];
      for (int k = 0; k < m; ++k) nextAlpha[k] = yAlpha[k] + step * gAlpha[k];
      prox(nextBeta, level);
      double moved = 0, against = 0;
      for (std::size_t t = 0; t < pm; ++t) {
        moved += (yBeta[t] - nextBeta[t]) * (yBeta[t] - nextBeta[t]);
        against += (yBeta[t] - nextBeta[t]) * (nextBeta[t] - beta[t]);
      }
      for (int k = 0; k < m; ++k) {
        moved += (yAlpha[k] - nextAlpha[k]) * (yAlpha[k] - nextAlpha[k]);
        against += (yAlpha[k] - nextAlpha[k]) * (nextAlpha[k] - alpha[k]);
      }
      // The step from y to x is a proximal gradient step of length s = 1/L,
      // so (y - x)/s - grad(y) + grad(x) is a subgradient of the objective
      // at x, of norm at most 2 |y - x| / s: the optimality conditions hold
      // to within that.
      converged = 2 * std::sqrt(moved) / step <= o.tol;
      const double tNext = against > 0 ? 1 : (1 + std::sqrt(1 + 4 * tk * tk)) / 2;
      const double momentum = against > 0 ? 0 : (tk - 1) / tNext;
      for (std::size_t t = 0; t < pm; ++t) yBeta[t] = nextBeta[t] + momentum * (nextBeta[t] - beta[t]);
      for (int k = 0; k < m; ++k) yAlpha[k] = nextAlpha[k] + momentum * (nextAlpha[k] - alpha[k]);
      beta.swap(nextBeta);
      alpha.swap(nextAlpha);
      tk = tNext;
    }
    yBeta = beta;
    yAlpha = alpha;
    model.gradient(alpha, beta, f, gAlpha, gBeta);
    model.evaluate(f);
    std::vector<bool> on(p, false);
    int active = 0, found = 0, wrong = 0;
    path.penalties.push_back(level);
    path.norms.emplace_back(p);
    for (int j = 0; j < p; ++j) {
      double norm = 0;
      for (int k = 0; k < m; ++k) {
        const double b = beta[j + static_cast<std::size_t>(k) * p];
        norm += b * b;
        on[j] = on[j] || b != 0;
      }
      path.norms.back()[j] = std::sqrt(norm);
      active += on[j];
      if (synthetic) {
        found += on[j] && d.truth[j];
        wrong += on[j] && !d.truth[j];
      }
    }
    if (progress) std::fprintf(stderr, "\r\033[K");
    if (!converged) {
      ++unconverged;
      std::fprintf(stderr,
                   "nalt_fit: warning: penalty %.6g (level %zu) stopped at the iteration limit (%d) "
                   "before converging\n",
                   level, l + 1, o.maxIter);
    }
    const std::string moved = changes(d, wasOn, on);
    if (synthetic)
      std::printf("%10.5f %8d %5d/%-2d %7d %12.3f %10.3f %9.3f %6d  %s\n", level, active, found, o.trueGroups,
                  wrong, f.loglik, -2 * f.loglik, f.accuracy, it, moved.c_str());
    else
      std::printf("%10.5f %8d %12.3f %10.3f %9.3f %6d  %s\n", level, active, f.loglik, -2 * f.loglik,
                  f.accuracy, it, moved.c_str());
    std::fflush(stdout);
    wasOn = on;
    if (coef) {
      std::vector<double> a, b;
      original(a, b);
      for (int k = 0; k < m; ++k) {
        const char* cat = d.categories[k].c_str();
        std::fprintf(coef, "%zu,%.17g,(Intercept),%s,%.17g\n", l + 1, level, cat, a[k]);
        for (int j = 0; j < p; ++j)
          std::fprintf(coef, "%zu,%.17g,%s,%s,%.17g\n", l + 1, level, d.names[j].c_str(), cat,
                       b[j + static_cast<std::size_t>(k) * p]);
      }
    }
  }
  if (coef && std::fclose(coef) != 0) {
    std::fprintf(stderr, "nalt_fit: cannot write %s\n", o.coef.c_str());
    return 1;
  }
  if (!o.plot.empty()) {
    path.title = std::string("sequential logit, ") + penalty + ": " + (synthetic ? "synthetic data" : o.data);
    if (!fit::write_svg(path, o.plot, error)) {
      std::fprintf(stderr, "nalt_fit: %s\n", error.c_str());
      return 1;
    }
  }
  if (!synthetic) {
    // The last level's coefficients, on the original scale: one row per
    // covariate in the model, one column per step.
    std::vector<double> a, b;
    original(a, b);
    std::printf("\ncoefficients at penalty %.6g (original scale), for P(Y = category | Y >= category):\n%-16s",
                levels.back(), "");
    for (int k = 0; k < m; ++k) std::printf(" %14s", d.categories[k].c_str());
    std::printf("\n%-16s", "(Intercept)");
    for (int k = 0; k < m; ++k) std::printf(" %14.6g", a[k]);
    std::printf("\n");
    for (int j = 0; j < p; ++j) {
      if (!wasOn[j]) continue;
      std::printf("%-16s", d.names[j].c_str());
      for (int k = 0; k < m; ++k) std::printf(" %14.6g", b[j + static_cast<std::size_t>(k) * p]);
      std::printf("\n");
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("fitted in %.2f s%s\n", seconds, unconverged ? " (some levels did not converge)" : "");
  return 0;
}
