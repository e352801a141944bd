#include "nalt_kernels.h"

namespace nalt {
namespace {

struct Sum {
  static constexpr double start = 0.0;
  static double step(double acc, double x) { return acc + x; }
};

struct Product {
  static constexpr double start = 1.0;
  static double step(double acc, double x) { return acc * x; }
};

template <class Op>
void row_cum(const double* mat, index_t nRow, index_t nCol, double* out) {
  for (index_t i = 0; i < nRow; ++i) {
    double acc = Op::start;
    for (index_t j = 0; j < nCol; ++j) {
      acc = Op::step(acc, mat[i + j * nRow]);
      out[i + j * nRow] = acc;
    }
  }
}

}  // namespace

void row_cumsum(const double* mat, index_t nRow, index_t nCol, double* out) {
  row_cum<Sum>(mat, nRow, nCol, out);
}

void row_cumprod(const double* mat, index_t nRow, index_t nCol, double* out) {
  row_cum<Product>(mat, nRow, nCol, out);
}

}  // namespace nalt
