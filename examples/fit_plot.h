// The worked fit's path plot: each covariate's coefficient norm against
// the penalty, as an SVG file.
#ifndef NALT_EXAMPLES_FIT_PLOT_H
#define NALT_EXAMPLES_FIT_PLOT_H

#include <string>
#include <vector>

namespace fit {

struct Path {
  std::string title;
  std::vector<std::string> names;          // the covariates'
  std::vector<double> penalties;           // one per level
  std::vector<std::vector<double>> norms;  // per level, each covariate's |beta_j|_2
};

// Draws the levels with a penalty above zero, the penalty on a log scale
// decreasing to the right (the path from its top down), one line per
// covariate that enters, labelled at its end.  The file name must end in
// ".svg".  On failure, false with the message in error.
bool write_svg(const Path& path, const std::string& file, std::string& error);

}  // namespace fit

#endif
