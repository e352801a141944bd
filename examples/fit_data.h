// The worked fit's data: synthetic, or read from a CSV file, and its
// covariates standardised for the fit.
#ifndef NALT_EXAMPLES_FIT_DATA_H
#define NALT_EXAMPLES_FIT_DATA_H

#include <cstdint>
#include <string>
#include <vector>

namespace fit {

// n observations of p covariates (column-major) and a response with K = m + 1
// ordered categories, coded 0 .. m.
struct Data {
  int n = 0, p = 0, m = 0;
  std::vector<double> x;
  std::vector<std::int32_t> y;
  std::vector<std::string> names;       // the covariates'
  std::vector<std::string> categories;  // the categories', in order
  std::vector<bool> truth;              // synthetic data: the covariates with an effect
};

// Synthetic data: standard normal covariates, trueGroups of which have an
// effect, and intercepts that make the categories equally likely without
// covariates.
Data simulate(int n, int p, int k, int trueGroups, unsigned seed);

// Reads a CSV file with a header row: the column `response` holds the
// categories (integers, ordered by value, or the labels of `levels`, in
// that order) and every other column a numeric covariate.  On a fault,
// returns false with a message naming the line and the column.
bool read_csv(const std::string& path, const std::string& response, const std::vector<std::string>& levels,
              Data& d, std::string& error);

// The covariates centred and scaled to unit variance (divisor n): x is
// replaced, mean and scale keep what was taken.  A constant covariate is
// refused (false, with the message in error).
bool standardise(Data& d, std::vector<double>& mean, std::vector<double>& scale, std::string& error);

}  // namespace fit

#endif
