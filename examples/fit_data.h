// The worked fit's data: synthetic, or read from a CSV file, and its
// covariates standardised for the fit.
#ifndef NALT_EXAMPLES_FIT_DATA_H
#define NALT_EXAMPLES_FIT_DATA_H

#include <cstdint>
#include <cstdio>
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
  std::vector<double> weights;          // n observation weights; empty: all 1
  std::vector<int> term;                // p: each column's term (a factor's dummies share one)
  std::vector<std::string> terms;       // the terms' names
  std::vector<std::string> categories;  // the categories', in order
  std::vector<bool> truth;              // synthetic data: the covariates with an effect
  char separator = ',';                 // a file's
  std::vector<std::string> notes;       // what reading the file left out, for the user
};

// Synthetic data: standard normal covariates, trueGroups of which have an
// effect, and intercepts that make the categories equally likely without
// covariates.
Data simulate(int n, int p, int k, int trueGroups, unsigned seed);

// Reads a CSV file (RFC 4180) with a header row, its fields separated by
// sep (',', ';' with decimal commas as R's write.csv2 writes them, or a
// tab; 0: the one the header uses most).  The column `response` holds the
// categories (integers, ordered by value, or the labels of `levels`, in
// that order); every other column is a covariate: numbers (decimal or
// scientific notation), TRUE/FALSE, or labels, which become treatment
// dummies named as R's model.matrix names them.  An unnamed first column
// holding 1 to n (R's row names) is left out, with a note.  On a fault,
// returns false with a message naming the line and the column.
bool read_csv(const std::string& path, const std::string& response, const std::string& weightsColumn,
              const std::vector<std::string>& levels, char sep, Data& d, std::string& error);

// Writes the data as a CSV file that read_csv reads back: the response
// "y" by its category names, then the covariates.
void write_csv(const Data& d, std::FILE* out);

}  // namespace fit

#endif
