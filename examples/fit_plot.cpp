#include "fit_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace fit {
namespace {

std::string escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

bool write_svg(const Path& path, const std::string& file, std::string& error) {
  if (file.size() < 4 || file.compare(file.size() - 4, 4, ".svg") != 0) {
    error = "--plot " + file + ": the plot is an SVG file, its name ending in .svg";
    return false;
  }
  std::vector<std::size_t> levels;
  for (std::size_t l = 0; l < path.penalties.size(); ++l)
    if (path.penalties[l] > 0) levels.push_back(l);
  if (levels.empty()) {
    error = "--plot: no level with a penalty above zero to draw on a log scale";
    return false;
  }
  double lo = HUGE_VAL, hi = -HUGE_VAL, top = 0;
  for (std::size_t l : levels) {
    lo = std::min(lo, std::log10(path.penalties[l]));
    hi = std::max(hi, std::log10(path.penalties[l]));
    for (double v : path.norms[l]) top = std::max(top, v);
  }
  if (hi - lo < 1e-9) lo -= 0.5, hi += 0.5;
  if (!(top > 0)) top = 1;
  const double left = 70, right = 560, upper = 40, lower = 390;  // the plot area, in a 720 x 440 picture
  const auto x = [&](double penalty) { return left + (hi - std::log10(penalty)) / (hi - lo) * (right - left); };
  const auto y = [&](double norm) { return lower - norm / top * (lower - upper); };

  std::FILE* out = std::fopen(file.c_str(), "w");
  if (!out) {
    error = "cannot write " + file;
    return false;
  }
  std::fprintf(out,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"720\" height=\"440\" viewBox=\"0 0 720 440\" "
               "font-family=\"sans-serif\" font-size=\"12\">\n"
               "<rect width=\"720\" height=\"440\" fill=\"white\"/>\n"
               "<text x=\"360\" y=\"22\" text-anchor=\"middle\" font-size=\"14\">%s</text>\n"
               "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"none\" stroke=\"black\"/>\n",
               escaped(path.title).c_str(), left, upper, right - left, lower - upper);
  // Ticks: the powers of ten within the penalties' range, and its ends.
  std::vector<double> ticks = {std::pow(10.0, lo), std::pow(10.0, hi)};
  for (double e = std::ceil(lo); e <= std::floor(hi); ++e) ticks.push_back(std::pow(10.0, e));
  for (double t : ticks)
    std::fprintf(out,
                 "<line x1=\"%.2f\" y1=\"%g\" x2=\"%.2f\" y2=\"%g\" stroke=\"black\"/>"
                 "<text x=\"%.2f\" y=\"%g\" text-anchor=\"middle\">%.3g</text>\n",
                 x(t), lower, x(t), lower + 5, x(t), lower + 18, t);
  for (int k = 0; k <= 4; ++k)
    std::fprintf(out,
                 "<line x1=\"%g\" y1=\"%.2f\" x2=\"%g\" y2=\"%.2f\" stroke=\"black\"/>"
                 "<text x=\"%g\" y=\"%.2f\" text-anchor=\"end\">%.3g</text>\n",
                 left - 5, y(top * k / 4), left, y(top * k / 4), left - 8, y(top * k / 4) + 4, top * k / 4);
  std::fprintf(out,
               "<text x=\"%g\" y=\"428\" text-anchor=\"middle\">penalty (log scale, from the top of the path "
               "down)</text>\n"
               "<text x=\"16\" y=\"%g\" text-anchor=\"middle\" transform=\"rotate(-90 16 %g)\">coefficient norm "
               "(standardised covariates)</text>\n",
               (left + right) / 2, (upper + lower) / 2, (upper + lower) / 2);
  static const char* const colours[] = {"#1b9e77", "#d95f02", "#7570b3", "#e7298a",
                                        "#66a61e", "#e6ab02", "#a6761d", "#666666"};
  int drawn = 0;
  for (std::size_t j = 0; j < path.names.size(); ++j) {
    bool enters = false;
    for (std::size_t l : levels) enters = enters || path.norms[l][j] > 0;
    if (!enters) continue;
    const char* colour = colours[drawn++ % 8];
    std::fprintf(out, "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\" points=\"", colour);
    for (std::size_t l : levels) std::fprintf(out, "%.2f,%.2f ", x(path.penalties[l]), y(path.norms[l][j]));
    const std::size_t last = levels.back();
    std::fprintf(out,
                 "\"/>\n<text x=\"%.2f\" y=\"%.2f\" fill=\"%s\">%s</text>\n", x(path.penalties[last]) + 6,
                 y(path.norms[last][j]) + 4, colour, escaped(path.names[j]).c_str());
  }
  std::fprintf(out, "</svg>\n");
  if (std::fclose(out) != 0) {
    error = "cannot write " + file;
    return false;
  }
  return true;
}

}  // namespace fit
