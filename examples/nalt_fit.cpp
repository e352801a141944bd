// nalt_fit: the command-line front end of the fit engine (fit/sratio.h).
//
// Fits a penalised sequential (stopping-ratio) logit model along a path of
// penalty levels to synthetic data or to the user's CSV file, and prints
// the path.  The model has K ordered categories and, for observation i and
// step k = 0 .. K-2, P(Y = k | Y >= k) = sigmoid(alpha(k) + x(i) . beta(., k)).
// Under the group lasso each term's coefficients (a numeric column's K-1,
// a factor's dummies' K-1 each, or with --groups column each column's)
// form one group, which enters the model or leaves it as a whole.
//
// NALT.so is loaded at run time by its module name (dlopen and dlsym, as
// the host does) and its five routines handed to the engine.
//
//   nalt_fit [--n N] [--p P] [--k K] [--true G] [--seed S] [--write-data FILE.csv]
//            [--data FILE.csv --response NAME [--weights NAME] [--levels a,b,c] [--sep S]]
//            [--groups term|column] [--path L | --penalties l1,l2,...] [--lasso] [--tol T]
//            [--max-iter I] [--coef FILE.csv] [--plot FILE.svg] [--lib DIR]
//
// Exit status: 0 when every level converged, 1 on a fault of the input or
// of a file, 2 on a bad option, 3 when a level did not converge.

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
#include "sratio.h"

namespace {

bool load(const std::string& dir, sratio::Kernels& nalt) {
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
  nalt.lassoC = reinterpret_cast<decltype(nalt.lassoC)>(sym("lassoC"));
  nalt.yseqlogconstructor = reinterpret_cast<decltype(nalt.yseqlogconstructor)>(sym("yseqlogconstructor"));
  nalt.maxRow = reinterpret_cast<decltype(nalt.maxRow)>(sym("maxRow"));
  nalt.rowCumsum = reinterpret_cast<decltype(nalt.rowCumsum)>(sym("rowCumsum"));
  nalt.rowCumprod = reinterpret_cast<decltype(nalt.rowCumprod)>(sym("rowCumprod"));
  return nalt.lassoC && nalt.yseqlogconstructor && nalt.maxRow && nalt.rowCumsum && nalt.rowCumprod;
}

struct Options {
  int n = 5000, p = 50, k = 4, trueGroups = 8, path = 20, maxIter = 100000;
  unsigned seed = 1;
  bool lasso = false, columnGroups = false, trueGiven = false;
  double tol = 1e-10;
  char sep = 0;
  std::vector<double> penalties;
  std::string data, response, weights, coef, plot, writeData;
  std::vector<std::string> levels;
  std::string lib = NALT_DEFAULT_LIBRARY_DIR;
};

void help() {
  std::printf(
      "usage: nalt_fit [options]\n"
      "Fits a sequential (stopping-ratio) logit model, P(Y = k | Y >= k) = sigmoid(alpha_k + x beta_k),\n"
      "along a path of penalty levels lambda, minimising\n"
      "  -(1/sum w) sum_i w_i loglik_i + lambda * sum_g sqrt(size_g) * |beta_g|_2   (--lasso: lambda * sum |beta|)\n"
      "on covariates standardised to mean 0 and variance 1 (weighted, divisor sum w), where group g holds\n"
      "the K - 1 coefficients of each of its columns (size_g of them).  With K = 2 the model is of\n"
      "P(Y = first category): every sign is the reverse of glm's, which models the second.\n"
      "  --n N             synthetic observations (default 5000)\n"
      "  --p P             synthetic covariates (default 50)\n"
      "  --k K             synthetic ordered categories, at least 2 (default 4)\n"
      "  --true G          synthetic covariates with an effect, at most P (default 8, or P if smaller)\n"
      "  --seed S          seed of the synthetic data (default 1)\n"
      "  --write-data F    write the data fitted to the CSV file F (rerun it with --data F --response y)\n"
      "  --data FILE.csv   fit this CSV file instead (RFC 4180, a header row); covariates are numbers,\n"
      "                    TRUE/FALSE or labels (treatment dummies named as R's model.matrix names them)\n"
      "  --response NAME   its column of ordered categories (integers, or labels with --levels)\n"
      "  --weights NAME    its column of observation weights (numbers of at least 0), not a covariate\n"
      "  --levels a,b,c    the response's labels, in their order\n"
      "  --sep S           the file's separator: ',', ';' (decimal commas, as write.csv2 writes) or tab\n"
      "                    (default: the one the header uses)\n"
      "  --groups G        term: a column of labels is one group of all its dummies (default);\n"
      "                    column: every column of the design is a group of its own\n"
      "  --path L          L penalty levels, from the top of the path (the smallest penalty at which no\n"
      "                    covariate is in the model) down to 2%% of it (default 20)\n"
      "  --penalties l,... these penalty levels instead, in this order (0: unpenalised)\n"
      "  --lasso           plain lasso on single coefficients instead of the group lasso\n"
      "  --tol T           stop a level where the optimality conditions hold to within T: the objective\n"
      "                    has a subgradient of Euclidean norm at most T at the coefficients, on the\n"
      "                    standardised scale (default 1e-10)\n"
      "  --max-iter I      iterations per penalty level at most (default 100000)\n"
      "  --coef FILE.csv   write the path's coefficients, on the original scale\n"
      "  --plot FILE.svg   draw each group's coefficient norm (original scale) against the penalty\n"
      "  --lib DIR         directory holding NALT.so (default: the build's, or $NALT_LIBRARY_DIR)\n"
      "  --help            this help\n"
      "Exit status: 0 when every level converged, 1 on a fault of the data, 2 on a bad option, 3 when\n"
      "a level did not converge.\n");
}

// A bad option: its name and the reason, on stderr, and status 2.
[[noreturn]] void bad(const std::string& option, const std::string& reason) {
  std::fprintf(stderr, "nalt_fit: %s%s%s\n(nalt_fit --help lists the options)\n", option.c_str(),
               option.empty() ? "" : ": ", reason.c_str());
  std::exit(2);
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

double parse_double(const std::string& option, const std::string& s, const char* what) {
  char* end;
  const double v = std::strtod(s.c_str(), &end);
  if (s.empty() || end == s.c_str() || *end || !std::isfinite(v)) bad(option, "'" + s + "' is not a number");
  if (!(v >= 0)) bad(option, "'" + s + "' is below 0; " + what);
  return v;
}

Options parse(int argc, char** argv) {
  Options o;
  if (const char* env = std::getenv("NALT_LIBRARY_DIR")) o.lib = env;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) bad(a, "needs a value");
      return argv[++i];
    };
    auto number = [&](long lo, const char* what) {
      const std::string s = value();
      char* end;
      errno = 0;
      const long v = std::strtol(s.c_str(), &end, 10);
      if (s.empty() || *end || errno) bad(a, "'" + s + "' is not a whole number");
      if (v < lo || v > 100000000)
        bad(a, "'" + s + "' is out of range: " + what + " (at least " + std::to_string(lo) + ", at most 100000000)");
      return static_cast<int>(v);
    };
    if (a == "--n")
      o.n = number(2, "the number of observations");
    else if (a == "--p")
      o.p = number(1, "the number of covariates");
    else if (a == "--k")
      o.k = number(2, "the number of categories");
    else if (a == "--true") {
      o.trueGroups = number(0, "the number of covariates with an effect");
      o.trueGiven = true;
    } else if (a == "--seed")
      o.seed = static_cast<unsigned>(number(0, "the seed"));
    else if (a == "--path")
      o.path = number(1, "the number of penalty levels");
    else if (a == "--penalties") {
      o.penalties.clear();
      for (const std::string& t : split_list(value()))
        o.penalties.push_back(parse_double(a, t, "a penalty is 0 (unpenalised) or above"));
    } else if (a == "--lasso")
      o.lasso = true;
    else if (a == "--tol") {
      o.tol = parse_double(a, value(), "the tolerance is above 0");
      if (!(o.tol > 0)) bad(a, "the tolerance must be above 0");
    } else if (a == "--max-iter")
      o.maxIter = number(1, "the iterations per level");
    else if (a == "--data")
      o.data = value();
    else if (a == "--response")
      o.response = value();
    else if (a == "--weights")
      o.weights = value();
    else if (a == "--levels")
      o.levels = split_list(value());
    else if (a == "--coef")
      o.coef = value();
    else if (a == "--plot")
      o.plot = value();
    else if (a == "--write-data")
      o.writeData = value();
    else if (a == "--groups") {
      const std::string v = value();
      if (v != "term" && v != "column") bad(a, "'" + v + "' is neither 'term' nor 'column'");
      o.columnGroups = v == "column";
    } else if (a == "--sep") {
      const std::string v = value();
      o.sep = v == "," ? ',' : v == ";" ? ';' : v == "tab" || v == "\t" ? '\t' : 0;
      if (!o.sep) bad(a, "'" + v + "' is not a separator: give ',', ';' or tab");
    } else if (a == "--help" || a == "-h") {
      help();
      std::exit(0);
    } else if (a == "--lib")
      o.lib = value();
    else
      bad(a, "no such option");
  }
  if (o.data.empty() != o.response.empty()) bad(o.data.empty() ? "--response" : "--data", o.data.empty() ? "needs --data" : "needs --response");
  if (o.data.empty() && !o.weights.empty()) bad("--weights", "needs --data");
  if (o.data.empty() && !o.levels.empty()) bad("--levels", "needs --data");
  if (o.trueGroups > o.p) {
    if (o.trueGiven)
      bad("--true", std::to_string(o.trueGroups) + " covariates with an effect, but --p gives " +
                        std::to_string(o.p) + " covariates");
    o.trueGroups = o.p;
  }
  return o;
}

// Names of the covariates in `now` but not in `before` (prefixed '+') and
// the other way round ('-'), at most a few.
std::string changes(const std::vector<std::string>& names, const std::vector<bool>& before, const std::vector<bool>& now) {
  std::string out;
  int shown = 0, more = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (int j = 0; j < static_cast<int>(names.size()); ++j) {
      const bool entered = now[j] && !before[j], left = !now[j] && before[j];
      if (pass == 0 ? !entered : !left) continue;
      if (shown == 6) {
        ++more;
        continue;
      }
      out += (out.empty() ? "" : " ") + std::string(pass == 0 ? "+" : "-") + names[j];
      ++shown;
    }
  if (more) out += " (" + std::to_string(more) + " more)";
  return out;
}


}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  sratio::Kernels nalt;
  if (!load(o.lib, nalt)) return 1;
  const auto started = std::chrono::steady_clock::now();
  fit::Data d;
  std::string error;
  const bool synthetic = o.data.empty();
  const std::string source = synthetic ? "synthetic data" : o.data;
  if (synthetic) {
    d = fit::simulate(o.n, o.p, o.k, o.trueGroups, o.seed);
  } else if (!fit::read_csv(o.data, o.response, o.weights, o.levels, o.sep, d, error)) {
    std::fprintf(stderr, "nalt_fit: %s\n", error.c_str());
    return 1;
  }
  for (const std::string& note : d.notes) std::fprintf(stderr, "nalt_fit: %s: note: %s\n", o.data.c_str(), note.c_str());
  if (!o.writeData.empty()) {
    std::FILE* out = std::fopen(o.writeData.c_str(), "w");
    if (out) fit::write_csv(d, out);
    if (!out || std::fclose(out) != 0) {
      std::fprintf(stderr, "nalt_fit: cannot write %s\n", o.writeData.c_str());
      return 1;
    }
  }
  const int p = d.p, m = d.m;

  sratio::Problem pr;
  pr.n = d.n;
  pr.p = p;
  pr.K = m + 1;
  pr.x = d.x.data();
  pr.takeX = &d.x;  // not needed after the fit: standardised in place, no copy beside it
  pr.y = d.y.data();
  pr.weights = d.weights.empty() ? nullptr : d.weights.data();
  pr.names = d.names;
  pr.categories = d.categories;
  pr.constantIsFault = true;
  pr.penalty = o.lasso ? sratio::Penalty::lasso : sratio::Penalty::group;
  // The groups, and the names the path reports them by.
  std::vector<std::string> groupNames;
  if (o.lasso || o.columnGroups || d.term.size() != static_cast<std::size_t>(p)) {
    for (int j = 0; j < p; ++j) pr.group.push_back(j);
    groupNames = d.names;
  } else {
    pr.group = d.term;
    groupNames = d.terms;
  }
  sratio::Control c;
  c.lambda = o.penalties;
  c.nlambda = o.path;
  c.lambdaMinRatio = 0.02;
  c.thresh = o.tol;
  c.maxit = o.maxIter;
  const bool progress = isatty(STDERR_FILENO);
  const std::size_t nLevels = o.penalties.empty() ? o.path : o.penalties.size();
  if (progress)
    c.progress = [&](int l, int levels) { std::fprintf(stderr, "\r\033[Kfitting penalty %d of %d...", l + 1, levels); };
  sratio::Path path;
  const bool ok = sratio::fit_path(nalt, pr, c, path, error);
  if (progress) std::fprintf(stderr, "\r\033[K");
  if (!ok) {
    std::fprintf(stderr, "nalt_fit: %s: %s\n", source.c_str(), error.c_str());
    return 1;
  }

  const bool unpenalised = std::all_of(path.levels.begin(), path.levels.end(),
                                       [](const sratio::Level& l) { return l.lambda == 0; });
  const char* penalty = unpenalised ? "unpenalised" : o.lasso ? "lasso" : "group lasso";
  if (synthetic)
    std::printf("sequential logit, %s: n = %d, p = %d, K = %d, %d covariates with an effect, seed %u\n", penalty,
                d.n, p, m + 1, o.trueGroups, o.seed);
  else {
    std::string order;
    for (const std::string& cat : d.categories) order += (order.empty() ? "" : " < ") + cat;
    const char* sep = d.separator == ';' ? "';' with decimal commas" : d.separator == '\t' ? "tab" : "','";
    std::printf("sequential logit, %s: %s (separator %s), n = %d, p = %d, K = %d (%s)%s\n", penalty,
                o.data.c_str(), sep, d.n, p, m + 1, order.c_str(), d.weights.empty() ? "" : ", weighted");
  }
  if (synthetic)
    std::printf("%10s %8s %8s %7s %12s %10s %9s %6s  %s\n", "penalty", "active", "found", "false", "loglik",
                "deviance", "train acc", "iters", "groups in (+) and out (-)");
  else
    std::printf("%10s %8s %12s %10s %9s %6s  %s\n", "penalty", "active", "loglik", "deviance", "train acc",
                "iters", "groups in (+) and out (-)");

  std::FILE* coef = nullptr;
  if (!o.coef.empty()) {
    coef = std::fopen(o.coef.c_str(), "w");
    if (!coef) {
      std::fprintf(stderr, "nalt_fit: cannot write %s\n", o.coef.c_str());
      return 1;
    }
    std::fprintf(coef, "level,penalty,term,category,value\n");
  }
  const int G = static_cast<int>(groupNames.size());
  std::vector<int> groupOf(pr.group);
  fit::Path plotted;  // for --plot
  plotted.names = groupNames;
  std::vector<bool> wasOn(G, false);
  std::vector<std::size_t> unconverged;  // at the iteration limit
  std::size_t diverged = 0;              // not converged: at the limit, or separated
  for (std::size_t l = 0; l < path.levels.size(); ++l) {
    const sratio::Level& lv = path.levels[l];
    std::vector<bool> on(G, false);
    std::vector<double> norms(G, 0.0);
    for (int k = 0; k < m; ++k)
      for (int j = 0; j < p; ++j) {
        const double b = lv.beta[j + static_cast<std::size_t>(k) * p];
        if (b != 0) on[groupOf[j]] = true;
      }
    int active = 0, found = 0, wrong = 0;
    for (int g = 0; g < G; ++g) {
      active += on[g];
      if (synthetic) {
        found += on[g] && d.truth[g];
        wrong += on[g] && !d.truth[g];
      }
    }
    plotted.penalties.push_back(lv.lambda);
    for (int k = 0; k < m; ++k)
      for (int j = 0; j < p; ++j) {
        const double b = lv.beta[j + static_cast<std::size_t>(k) * p];
        norms[groupOf[j]] += b * b;
      }
    for (double& v : norms) v = std::sqrt(v);
    plotted.norms.push_back(norms);
    if (!lv.converged) ++diverged;
    if (!lv.converged && lv.iterations >= o.maxIter) unconverged.push_back(l);
    const double loglik = -lv.deviance / 2;
    const std::string moved = changes(groupNames, wasOn, on);
    if (synthetic)
      std::printf("%10.5f %8d %5d/%-2d %7d %12.3f %10.3f %9.3f %6d  %s\n", lv.lambda, active, found,
                  o.trueGroups, wrong, loglik, lv.deviance, lv.accuracy, lv.iterations, moved.c_str());
    else
      std::printf("%10.5f %8d %12.3f %10.3f %9.3f %6d  %s\n", lv.lambda, active, loglik, lv.deviance, lv.accuracy,
                  lv.iterations, moved.c_str());
    wasOn = on;
    if (coef)
      for (int k = 0; k < m; ++k) {
        const char* cat = d.categories[k].c_str();
        std::fprintf(coef, "%zu,%.17g,(Intercept),%s,%.17g\n", l + 1, lv.lambda, cat, lv.intercept[k]);
        for (int j = 0; j < p; ++j)
          std::fprintf(coef, "%zu,%.17g,%s,%s,%.17g\n", l + 1, lv.lambda, d.names[j].c_str(), cat,
                       lv.beta[j + static_cast<std::size_t>(k) * p]);
      }
  }
  std::fflush(stdout);
  if (coef && std::fclose(coef) != 0) {
    std::fprintf(stderr, "nalt_fit: cannot write %s\n", o.coef.c_str());
    return 1;
  }
  if (!o.plot.empty()) {
    plotted.title = std::string("sequential logit, ") + penalty + ": " + source;
    if (!fit::write_svg(plotted, o.plot, error)) {
      std::fprintf(stderr, "nalt_fit: %s\n", error.c_str());
      return 1;
    }
  }
  if (!synthetic && !path.levels.empty()) {
    // The last level's coefficients, on the original scale: one row per
    // covariate in the model, one column per step.
    const sratio::Level& lv = path.levels.back();
    std::printf("\ncoefficients at penalty %.6g (original scale), for P(Y = category | Y >= category):\n%-16s",
                lv.lambda, "");
    for (int k = 0; k < m; ++k) std::printf(" %14s", d.categories[k].c_str());
    std::printf("\n%-16s", "(Intercept)");
    for (int k = 0; k < m; ++k) std::printf(" %14.6g", lv.intercept[k]);
    std::printf("\n");
    for (int j = 0; j < p; ++j) {
      bool in = false;
      for (int k = 0; k < m; ++k) in = in || lv.beta[j + static_cast<std::size_t>(k) * p] != 0;
      if (!in) continue;
      std::printf("%-16s", d.names[j].c_str());
      for (int k = 0; k < m; ++k) std::printf(" %14.6g", lv.beta[j + static_cast<std::size_t>(k) * p]);
      std::printf("\n");
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("fitted in %.2f s%s\n", seconds, diverged ? " (some levels did not converge)" : "");
  std::fflush(stdout);
  if (!unconverged.empty()) {
    std::string which;
    for (std::size_t u = 0; u < unconverged.size() && u < 8; ++u)
      which += (which.empty() ? "" : ", ") + std::to_string(unconverged[u] + 1);
    if (unconverged.size() > 8) which += " (" + std::to_string(unconverged.size() - 8) + " more)";
    std::fprintf(stderr,
                 "nalt_fit: warning: %zu of %zu levels stopped at the iteration limit (%d) before converging: "
                 "level %s\n",
                 unconverged.size(), nLevels, o.maxIter, which.c_str());
  }
  if (!path.separation.empty()) std::fprintf(stderr, "nalt_fit: %s: %s\n", source.c_str(), path.separation.c_str());
  return diverged ? 3 : 0;
}
