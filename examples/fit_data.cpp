/*
 * Builds the data set the fit works on, either drawn from a seeded model or read from CSV text, in
 * the column-major layout where observation i of covariate j sits at x[i + j * n]. Reading splits
 * each line into trimmed fields, collects one vector per covariate while the row count is still
 * unknown, and joins them once the response has been coded. Standardising then overwrites x in
 * place, so it comes after either source and needs n, p and names already filled in.
 */
#include "fit_data.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>

namespace fit {
namespace {

double sigmoid(double t) { return 1 / (1 + std::exp(-t)); }

// A field without surrounding blanks and double quotes.
std::string trim(std::string s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && blank(s[i])) ++i;
  s.erase(0, i);
  // Blanks go before the quotes, so blanks inside the quotes stay. The size test keeps a lone
  // quote character from being taken as both ends.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    // At the last field comma is npos, and substr cuts the oversized length to what is left. A
    // trailing comma therefore yields a final empty field, and an empty line yields one empty
    // field.
    fields.push_back(trim(line.substr(start, comma - start)));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

// Fields arrive trimmed and unquoted, so a quoted "NA" counts too. The response is tested as well,
// so none of these can serve as a category label.
bool missing(const std::string& s) { return s.empty() || s == "NA" || s == "NaN" || s == "."; }

// The whole field as a finite number.
bool parse_number(const std::string& s, double& v) {
  char* end;
  errno = 0;
  v = std::strtod(s.c_str(), &end);
  // No digits, trailing text such as "3x", and the infinity that strtod returns on overflow or for
  // "inf" all fail here.
  return end != s.c_str() && *end == '\0' && std::isfinite(v);
}

bool parse_integer(const std::string& s, long& v) {
  // strtol clamps an out-of-range value and reports it only through errno, which has to be cleared
  // first. "2.0" is refused because parsing stops at the point.
  char* end;
  errno = 0;
  v = std::strtol(s.c_str(), &end, 10);
  return end != s.c_str() && *end == '\0' && errno == 0;
}

}  // namespace

// Needs k of at least 2 and trueGroups no larger than p, since order is indexed up to trueGroups.
// All draws share one generator, so reordering the steps changes the data a seed gives.
Data simulate(int n, int p, int k, int trueGroups, unsigned seed) {
  Data d;
  d.n = n;
  d.p = p;
  d.m = k - 1;
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> normal;
  d.x.resize(static_cast<std::size_t>(n) * p);
  for (double& v : d.x) v = normal(rng);
  std::vector<double> alpha;
  // With k = 4 the stopping chances are 1/4, 1/3 and 1/2, the sigmoids of log(1/3), log(1/2) and
  // 0, which leaves each of the four categories a probability of 1/4.
  for (int c = 0; c < d.m; ++c) alpha.push_back(std::log(1.0 / (d.m - c)));
  std::vector<double> beta(static_cast<std::size_t>(p) * d.m, 0.0);
  d.truth.assign(p, false);
  std::vector<int> order(p);
  for (int j = 0; j < p; ++j) order[j] = j;
  std::shuffle(order.begin(), order.end(), rng);
  for (int g = 0; g < trueGroups; ++g) {
    const int j = order[g];
    d.truth[j] = true;
    for (int c = 0; c < d.m; ++c) beta[j + static_cast<std::size_t>(c) * p] = 0.6 * normal(rng);
  }
  std::uniform_real_distribution<double> unit;
  d.y.resize(n);
  for (int i = 0; i < n; ++i) {
    int c = 0;
    // Each step is tried only if the earlier ones were passed, so the chance of stopping at c is
    // conditional on reaching it.
    for (; c < d.m; ++c) {
      double eta = alpha[c];
      for (int j = 0; j < p; ++j)
        eta += d.x[i + static_cast<std::size_t>(j) * n] * beta[j + static_cast<std::size_t>(c) * p];
      if (unit(rng) < sigmoid(eta)) break;
    }
    d.y[i] = c;  // c == m: past every step, the last category
  }
  for (int j = 0; j < p; ++j) d.names.push_back("x" + std::to_string(j + 1));
  for (int c = 0; c <= d.m; ++c) d.categories.push_back(std::to_string(c));
  return d;
}

bool read_csv(const std::string& path, const std::string& response, const std::vector<std::string>& levels,
              Data& d, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot open";
    return false;
  }
  std::string line;
  if (!std::getline(in, line)) {
    error = path + ": empty file, a header row was expected";
    return false;
  }
  const std::vector<std::string> header = split(line);
  int yColumn = -1;
  for (std::size_t c = 0; c < header.size(); ++c)
    if (header[c] == response) yColumn = static_cast<int>(c);
  if (yColumn < 0) {
    error = path + ":1: no column named '" + response + "' for the response";
    return false;
  }
  // Failures above this line leave the caller's d untouched; later ones leave it partly filled.
  d = Data{};
  for (std::size_t c = 0; c < header.size(); ++c)
    if (static_cast<int>(c) != yColumn) d.names.push_back(header[c]);
  d.p = static_cast<int>(d.names.size());
  if (d.p == 0) {
    error = path + ":1: no covariate columns besides the response";
    return false;
  }

  std::vector<std::vector<double>> columns(d.p);
  std::vector<long> codes;  // integer responses, before they are ranked
  const std::map<std::string, int> levelIndex = [&] {
    std::map<std::string, int> m;
    // A label given twice keeps its last position; the earlier one then gets no observations and
    // is refused below.
    for (std::size_t l = 0; l < levels.size(); ++l) m[levels[l]] = static_cast<int>(l);
    return m;
  }();
  int lineNo = 1;
  while (std::getline(in, line)) {
    ++lineNo;
    // Blank lines are skipped but still counted, so messages match the file. At least two columns
    // exist by now, so a blank line cannot be a valid row.
    if (trim(line).empty()) continue;
    const std::vector<std::string> f = split(line);
    const std::string at = path + ":" + std::to_string(lineNo) + ": ";
    // Equal field counts keep j below p and all the covariate columns the same length.
    if (f.size() != header.size()) {
      error = at + std::to_string(f.size()) + " fields, the header has " + std::to_string(header.size());
      return false;
    }
    int j = 0;
    for (std::size_t c = 0; c < f.size(); ++c) {
      const std::string column = "column '" + header[c] + "': ";
      if (missing(f[c])) {
        error = at + column + "missing value";
        return false;
      }
      if (static_cast<int>(c) == yColumn) {
        if (!levels.empty()) {
          const auto it = levelIndex.find(f[c]);
          if (it == levelIndex.end()) {
            error = at + column + "response '" + f[c] + "' is not one of --levels";
            return false;
          }
          d.y.push_back(it->second);
        } else {
          long v;
          if (!parse_integer(f[c], v)) {
            error = at + column + "response '" + f[c] + "' is not an integer (give labels their order with --levels)";
            return false;
          }
          codes.push_back(v);
        }
        continue;
      }
      double v;
      if (!parse_number(f[c], v)) {
        error = at + column + "'" + f[c] + "' is not a finite number";
        return false;
      }
      columns[j++].push_back(v);
    }
  }
  d.n = static_cast<int>(columns[0].size());
  if (d.n == 0) {
    error = path + ": no observations after the header";
    return false;
  }

  // The categories: the levels given, else the integers seen, in order.
  if (levels.empty()) {
    // Codes are ranks among the distinct values: responses 3, 7, 7, 5 give categories 3, 5, 7 and
    // codes 0, 2, 2, 1.
    std::vector<long> seen = codes;
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    for (long v : seen) d.categories.push_back(std::to_string(v));
    for (long v : codes)
      d.y.push_back(static_cast<std::int32_t>(std::lower_bound(seen.begin(), seen.end(), v) - seen.begin()));
  } else {
    d.categories = levels;
    std::vector<int> count(levels.size(), 0);
    for (std::int32_t c : d.y) ++count[c];
    // An empty category would make its starting intercept in the fit the log of zero.
    for (std::size_t l = 0; l < levels.size(); ++l)
      if (count[l] == 0) {
        error = path + ": column '" + response + "': level '" + levels[l] + "' of --levels has no observations";
        return false;
      }
  }
  if (d.categories.size() < 2) {
    error = path + ": column '" + response + "': " + std::to_string(d.categories.size()) +
            " category, at least two are needed";
    return false;
  }
  d.m = static_cast<int>(d.categories.size()) - 1;
  d.x.reserve(static_cast<std::size_t>(d.n) * d.p);
  for (const auto& col : columns) d.x.insert(d.x.end(), col.begin(), col.end());
  return true;
}

bool standardise(Data& d, std::vector<double>& mean, std::vector<double>& scale, std::string& error) {
  mean.assign(d.p, 0.0);
  scale.assign(d.p, 1.0);
  for (int j = 0; j < d.p; ++j) {
    double* x = &d.x[static_cast<std::size_t>(j) * d.n];
    double s = 0;
    for (int i = 0; i < d.n; ++i) s += x[i];
    const double mu = s / d.n;
    double ss = 0;
    for (int i = 0; i < d.n; ++i) ss += (x[i] - mu) * (x[i] - mu);
    const double sd = std::sqrt(ss / d.n);
    // The negated test also catches a NaN. The relative bound refuses spread that may be mere
    // rounding: around a mean of 1e6, a deviation of 1e-6 or less counts as constant. Columns
    // before the refused one have already been replaced.
    if (!(sd > 0) || sd <= 1e-12 * std::fabs(mu)) {
      error = "column '" + d.names[j] + "' is constant";
      return false;
    }
    for (int i = 0; i < d.n; ++i) x[i] = (x[i] - mu) / sd;
    // Keeping both lets a coefficient be taken back to the original units by dividing by scale,
    // with the intercept reduced by that quotient times mean.
    mean[j] = mu;
    scale[j] = sd;
  }
  return true;
}

}  // namespace fit
