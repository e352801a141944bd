// The fit engine: a penalised stopping-ratio (sequential logit) model along
// a path of penalty levels, with NALT's five routines as its numerical core.
// Both front ends, the nalt_fit command and the R package, call it.  It
// allocates, but it never prints and never exits: faults come back as a
// message, warnings in the result.
//
// The model: K ordered categories and, for observation i and step
// k = 0 .. K-2, P(Y = k | Y >= k) = sigmoid(eta(i, k)) with
// eta(i, k) = alpha(k) + offset(i, k) + x(i) . beta(., k).  At each level
// lambda the fit minimises
//   -(1/sum w) sum_i w_i loglik_i
//     + lambda * sum_g pf_g * (alpha * sqrt(size_g) * |beta_g|_2 + (1 - alpha)/2 * |beta_g|^2)
// over the standardised columns, where group g holds the K-1 coefficients
// of each of its columns (size_g of them); under the lasso every
// coefficient is a group of its own, with its column's factor.
#ifndef NALT_FIT_SRATIO_H
#define NALT_FIT_SRATIO_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "nalt.h"

namespace sratio {

// The five routines, as the front end found them by name.
struct Kernels {
  decltype(&::lassoC) lassoC = nullptr;
  decltype(&::yseqlogconstructor) yseqlogconstructor = nullptr;
  decltype(&::maxRow) maxRow = nullptr;
  decltype(&::rowCumsum) rowCumsum = nullptr;
  decltype(&::rowCumprod) rowCumprod = nullptr;
};

enum class Penalty { group, lasso };

// The data and the model.  The arrays stay the caller's and are only read
// (but for x given in takeX).
struct Problem {
  int n = 0, p = 0, K = 0;
  const double* x = nullptr;        // n x p, column-major, on the original scale
  // Or x sparse, in compressed columns (R's dgCMatrix), x then null: column
  // j's non-zeros are values[colStart[j] .. colStart[j + 1]) at the rows
  // rowIndex[...] (from 0, increasing).  Its products run over the
  // non-zeros and its standardisation stays implicit: never made dense.
  const std::int32_t* colStart = nullptr;  // p + 1
  const std::int32_t* rowIndex = nullptr;
  const double* values = nullptr;
  // Optional: the vector that holds x (x == its data()), which the caller
  // no longer needs: the engine takes it and standardises in place, leaving
  // it empty, instead of holding a standardised copy beside it.
  std::vector<double>* takeX = nullptr;
  const std::int32_t* y = nullptr;  // n categories, 0 .. K-1
  const double* weights = nullptr;  // n, finite and >= 0; null: all 1
  const double* offset = nullptr;   // n x (K-1); null: none
  std::vector<int> group;           // p: each column's group 0 .. G-1; empty: a group per column
  std::vector<double> penaltyFactor;  // per group (per column under the lasso), >= 0; empty: all 1
  std::vector<std::string> names;     // the columns', for messages; empty: x1, x2, ...
  std::vector<std::string> categories;  // the K categories', for messages; empty: 1 .. K
  Penalty penalty = Penalty::group;
  double alpha = 1;  // in (0, 1]: the share of the group (or lasso) penalty beside the ridge
  bool standardize = true;
  // A constant column is a fault of the data (a file's column), rather
  // than a column that never enters (a fold's dummy that happens to be).
  bool constantIsFault = false;
};

struct Control {
  std::vector<double> lambda;   // the levels, in the order given; empty: a path from its top
  int nlambda = 100;            // the path's length
  double lambdaMinRatio = 1e-4;  // the path's end, a fraction of its top
  double thresh = 1e-10;        // a level ends where its subgradient bound is at most this
  int maxit = 100000;           // iterations (cycles of coordinate descent) a level at most
  // A start for the first level, on the original scale (K-1 intercepts,
  // p x (K-1) coefficients); null: the intercepts-only fit.
  const double* startIntercept = nullptr;
  const double* startBeta = nullptr;
  std::function<void(int level, int levels)> progress;  // called before each level
};

struct Level {
  double lambda = 0;
  std::vector<double> intercept;  // K-1, original scale
  std::vector<double> beta;       // p x (K-1), original scale
  double deviance = 0;            // -2 sum_i w_i loglik_i
  double accuracy = 0;            // weighted share whose most likely category is theirs
  int df = 0;                     // groups with a non-zero coefficient
  int iterations = 0;  // cycles of coordinate descent over the working set
  bool converged = false;
  double bound = 0;  // the norm of the smallest subgradient the level ended with
  // Units (groups, or coefficients under the lasso) that the strong rule
  // left out of the working set and the full check of the optimality
  // conditions brought back.
  int screenedBack = 0;
};

struct Path {
  std::vector<Level> levels;
  double nullDeviance = 0;  // of the intercepts-only fit (with the offset)
  double lambdaMax = 0;     // the path's top: the smallest lambda with every penalised group out
  double sumWeights = 0;
  int groups = 0;
  std::string separation;  // why the fit diverges, where the data are separated; else empty
};

// Fits the path.  A fault of the input (a bad count, category, weight or
// factor, a constant column or dependent columns where a level is
// unpenalised) gives false with the message in error.
bool fit_path(const Kernels& kernels, const Problem& problem, const Control& control, Path& path,
              std::string& error);

}  // namespace sratio

#endif
