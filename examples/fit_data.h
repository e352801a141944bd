// The worked fit's data: synthetic, or read from a CSV file.
#ifndef NALT_EXAMPLES_FIT_DATA_H
#define NALT_EXAMPLES_FIT_DATA_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fit {

// n observations of p covariates (column-major) and a response with K = m + 1
// ordered categories, coded 0 .. m.  The covariates are the design columns
// of terms: a file's numeric or TRUE/FALSE column is one term of one
// column, a label column one term of its dummies.
struct Data {
  int n = 0, p = 0, m = 0;
  std::vector<double> x;
  std::vector<std::int32_t> y;
  std::vector<double> weights;          // n observation weights, finite and >= 0; empty: all 1
  std::vector<std::string> names;       // the covariates'
  std::vector<int> term;                // p: the 0-based term of each covariate, in increasing order
  std::vector<std::string> terms;       // the terms' names: a file's column names
  std::vector<std::string> categories;  // the categories', in order
  std::vector<bool> truth;              // synthetic data: the covariates with an effect
  char separator = ',';                 // a file's
  std::vector<std::string> notes;       // what reading the file left out, for the user
};

// Synthetic data: standard normal covariates, trueGroups of which have an
// effect, and intercepts that make the categories equally likely without
// covariates.  No weights; each covariate is its own term.
Data simulate(int n, int p, int k, int trueGroups, unsigned seed);

// Reads a CSV file (RFC 4180) with a header row, its fields separated by
// sep (',', ';' with decimal commas as R's write.csv2 writes them, or a
// tab; 0: the one the header uses most outside quotes, a tie going to
// ',').  The column `response` holds the categories (integers, ordered by
// value, or the labels of `levels`, in that order: each once, none
// empty).  The column `weightsColumn`, unless empty, holds the
// observation weights: finite numbers >= 0, not all 0, nor all 0 in any
// category.  Every other column is a covariate term: numbers (decimal or
// scientific notation), R's logical constants TRUE, T, FALSE and F (one
// dummy named after TRUE, the spellings mixed as read.csv mixes them), or
// labels, which become treatment dummies named as R's model.matrix names
// them (true/false and True/False are labels, as read.csv takes them).
// An unnamed first column (R's write.csv writes the row names under "")
// is left out, with a note, whatever it holds; a blank name elsewhere is
// refused.  A field that is empty, NA, NaN or "." is a missing value in
// every column and refused.  On a fault, returns false with a message
// naming the line and the column: the first fault in the file's order
// (within a record, a wrong count of fields first), then those only the
// whole file shows (a label alone, an unused level, weights of 0).
//
// The file is read once, in chunks of 4 MiB, its text never held whole:
// numbers go straight into their column's storage, labels into a
// dictionary per column with an index per row.  What it holds at its peak
// is the numbers' own size (8 bytes x n x p), the response and weights
// (a few bytes a row) and the 4 MiB buffer.
bool read_csv(const std::string& path, const std::string& response, const std::string& weightsColumn,
              const std::vector<std::string>& levels, char sep, Data& d, std::string& error);

// Writes the data as a CSV file that read_csv reads back: the response
// "y" by its category names, then the covariates (design columns: a label
// term's dummies are written as columns of 0 and 1, each its own term
// when read back), then the weights, if any, as a last column "weights"
// (followed by as many '_' as make the name unused).  Fields are quoted
// where RFC 4180 needs it.
void write_csv(const Data& d, std::FILE* out);

}  // namespace fit

#endif
