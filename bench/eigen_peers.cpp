// The five routines as a C++ user writes them with Eigen 3 over the same
// column-major arrays (Eigen::Map, no copies): the benchmark's Eigen peers.
// Compiled -O3 -march=native like the loops.  Eigen's own reductions need
// not keep NALT's order or NaN rules; the benchmark's values are finite.
#include "eigen_peers.h"

#include <Eigen/Core>

namespace eigen_peer {

using Matrix = Eigen::Map<const Eigen::MatrixXd>;
using Out = Eigen::Map<Eigen::MatrixXd>;
using Vector = Eigen::Map<const Eigen::ArrayXd>;
using OutVector = Eigen::Map<Eigen::ArrayXd>;

void maxRow(const double* mat, std::int64_t rows, std::int64_t cols, double* rowMax) {
  OutVector(rowMax, rows) = Matrix(mat, rows, cols).rowwise().maxCoeff().array();
}

// Eigen has no running sum along rows: the column-wise idiom.
void rowCumsum(const double* mat, std::int64_t rows, std::int64_t cols, double* out) {
  const Matrix m(mat, rows, cols);
  Out o(out, rows, cols);
  o.col(0) = m.col(0);
  for (std::int64_t j = 1; j < cols; ++j) o.col(j) = o.col(j - 1) + m.col(j);
}

void rowCumprod(const double* mat, std::int64_t rows, std::int64_t cols, double* out) {
  const Matrix m(mat, rows, cols);
  Out o(out, rows, cols);
  o.col(0) = m.col(0);
  for (std::int64_t j = 1; j < cols; ++j) o.col(j) = o.col(j - 1).cwiseProduct(m.col(j));
}

void yseqlogconstructor(const double* num, const double* den, std::int64_t obs, std::int64_t cats,
                        const double* y, double* res) {
  const Matrix n(num, obs, cats), d(den, obs, cats);
  const Vector c(y, obs);
  Out r(res, obs, cats);
  for (std::int64_t j = 0; j < cats; ++j) {
    const double jj = static_cast<double>(j);
    r.col(j) = (c > jj).select(n.col(j).array() / d.col(j).array(),
                               (c == jj).select(d.col(j).array().inverse(), 0.0));
  }
}

void lassoGroup(const double* beta, double scaled, const double* weights, std::int64_t size,
                std::int64_t groups, double* norms, double* betaNew, double* scratch) {
  const Matrix b(beta, groups, size);
  OutVector nm(norms, groups), f(scratch, groups);
  nm = (nm + b.rowwise().squaredNorm().array()).sqrt();
  const Eigen::ArrayXd e = scaled * Vector(weights, groups);
  f = (nm > e).select(1.0 - e / nm, 0.0);
  Out(betaNew, groups, size) = (b.array().colwise() * f).matrix();
}

void lassoSoft(const double* beta, double lambda, const double* weights, std::int64_t n, double* norms,
               double* betaNew) {
  const Vector b(beta, n);
  OutVector t(norms, n);
  t = lambda * Vector(weights, n);
  OutVector(betaNew, n) = (b > t).select(b - t, (-t > b).select(b + t, 0.0));
}

}  // namespace eigen_peer
