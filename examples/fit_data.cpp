#include "fit_data.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <iterator>
#include <random>
#include <string_view>

#include <csv.h>

namespace fit {
namespace {

double sigmoid(double t) { return 1 / (1 + std::exp(-t)); }

// The records of a CSV file (RFC 4180, by libcsv), each with the line it
// starts on.  Records of one empty field (blank lines) are left out.  The
// fields lie in one buffer, each followed by a NUL.
class Table {
 public:
  std::size_t size() const { return lines.size(); }
  std::size_t fields(std::size_t r) const { return first[r + 1] - first[r]; }
  std::string_view field(std::size_t r, std::size_t c) const {
    const std::size_t f = first[r] + c;
    return {text.data() + start[f], start[f + 1] - start[f] - 1};
  }

  std::string text;
  std::vector<std::size_t> start{0};  // of each field in text, and the end
  std::vector<std::size_t> first{0};  // each record's first field, and the end
  std::vector<int> lines;
};

struct Reading {
  Table* table;
  int line = 1, rowLine = 1, lastEnd = 0;  // the line being read, the record's first and the last's end
};

void on_field(void* s, std::size_t len, void* data) {
  auto* r = static_cast<Reading*>(data);
  Table& t = *r->table;
  if (t.start.size() - 1 == t.first.back()) r->rowLine = r->line;
  t.text.append(static_cast<const char*>(s), len);
  t.text.push_back('\0');
  t.start.push_back(t.text.size());
}

void on_record(int, void* data) {
  auto* r = static_cast<Reading*>(data);
  Table& t = *r->table;
  const std::size_t fields = t.start.size() - 1 - t.first.back();
  if (fields == 1 && t.start.back() - t.start[t.start.size() - 2] == 1) {  // one empty field
    t.start.pop_back();
    t.text.resize(t.start.back());
  } else if (fields > 0) {
    t.first.push_back(t.start.size() - 1);
    t.lines.push_back(r->rowLine);
  }
  r->lastEnd = r->line;
}

int is_blank(unsigned char c) { return c == ' '; }

// The separator of a header line: whichever of comma, semicolon and tab
// occurs most often outside quotes (a comma where none does).
char detect_separator(const std::string& text) {
  int comma = 0, semicolon = 0, tab = 0;
  bool quoted = false;
  for (char c : text) {
    if (c == '\n' || c == '\r') break;
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    comma += c == ',';
    semicolon += c == ';';
    tab += c == '\t';
  }
  if (semicolon > comma && semicolon >= tab) return ';';
  if (tab > comma && tab > semicolon) return '\t';
  return ',';
}

// Reads the file's records; sep 0 takes the header's separator, set in sep.
bool read_table(const std::string& path, char& sep, Table& t, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot open";
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);  // UTF-8 byte-order mark
  if (sep == 0) sep = detect_separator(text);
  csv_parser parser;
  csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI);
  csv_set_delim(&parser, static_cast<unsigned char>(sep));
  csv_set_space_func(&parser, is_blank);
  Reading r{&t, 1, 1, 0};
  // Line by line, so that every record knows the line it starts on.
  bool ok = true;
  for (std::size_t at = 0; ok && at < text.size();) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    ok = csv_parse(&parser, text.data() + at, end - at, on_field, on_record, &r) == end - at;
    if (ok) ++r.line;
    at = end;
  }
  if (ok) ok = csv_fini(&parser, on_field, on_record, &r) == 0;
  csv_free(&parser);
  if (!ok) {
    error = path + ":" + std::to_string(r.lastEnd + 1) + ": malformed quoted field in the record from this line";
    return false;
  }
  return true;
}

// A missing value, in every column alike: an empty field, NA, NaN or ".".
bool missing(std::string_view s) { return s.empty() || s == "NA" || s == "NaN" || s == "."; }

// A number in decimal or scientific notation, the whole field, finite:
// [+-] digits [decimal digits] [e [+-] digits].  No hex, no "inf".
bool parse_number(std::string_view s, char decimal, double& v) {
  std::size_t i = 0, digits = 0;
  const auto run = [&] {
    std::size_t k = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++k;
    return k;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  digits += run();
  if (i < s.size() && s[i] == decimal) {
    ++i;
    digits += run();
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (run() == 0) return false;
  }
  if (i != s.size()) return false;
  if (decimal == '.') {
    v = std::strtod(s.data(), nullptr);  // NUL-terminated: a Table's field
  } else {
    std::string c(s);
    std::replace(c.begin(), c.end(), decimal, '.');
    v = std::strtod(c.c_str(), nullptr);
  }
  return std::isfinite(v);
}

bool parse_integer(std::string_view s, long& v) {
  const std::string c(s);
  char* end;
  errno = 0;
  v = std::strtol(c.c_str(), &end, 10);
  return end != c.c_str() && *end == '\0' && errno == 0;
}

// R's logical constants as read.csv (type.convert) takes them: TRUE, T,
// FALSE and F, mixed as they come.  true, True, false and False are labels
// there.
int logical(std::string_view s) {
  if (s == "TRUE" || s == "T") return 1;
  if (s == "FALSE" || s == "F") return 0;
  return -1;
}

}  // namespace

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
    for (; c < d.m; ++c) {
      double eta = alpha[c];
      for (int j = 0; j < p; ++j)
        eta += d.x[i + static_cast<std::size_t>(j) * n] * beta[j + static_cast<std::size_t>(c) * p];
      if (unit(rng) < sigmoid(eta)) break;
    }
    d.y[i] = c;  // c == m: past every step, the last category
  }
  for (int j = 0; j < p; ++j) d.names.push_back("x" + std::to_string(j + 1));
  d.terms = d.names;
  for (int j = 0; j < p; ++j) d.term.push_back(j);
  for (int c = 0; c <= d.m; ++c) d.categories.push_back(std::to_string(c));
  return d;
}

bool read_csv(const std::string& path, const std::string& response, const std::string& weightsColumn,
              const std::vector<std::string>& levels, char sep, Data& d, std::string& error) {
  for (std::size_t l = 0; l < levels.size(); ++l) {
    if (levels[l].empty()) {
      error = "--levels has an empty level";
      return false;
    }
    for (std::size_t e = 0; e < l; ++e)
      if (levels[e] == levels[l]) {
        error = "level '" + levels[l] + "' is repeated in --levels";
        return false;
      }
  }
  Table t;
  if (!read_table(path, sep, t, error)) return false;
  d = Data{};
  d.separator = sep;
  if (t.size() == 0) {
    error = path + ": empty file, a header row was expected";
    return false;
  }
  std::vector<std::string> header;
  for (std::size_t c = 0; c < t.fields(0); ++c) header.emplace_back(t.field(0, c));
  const std::size_t nRows = t.size() - 1;
  for (std::size_t r = 1; r < t.size(); ++r)
    if (t.fields(r) != header.size()) {
      error = path + ":" + std::to_string(t.lines[r]) + ": " + std::to_string(t.fields(r)) +
              " fields, the header has " + std::to_string(header.size());
      return false;
    }
  // R's write.csv writes the row names first, under an empty name: 1 to n,
  // or what a subset, na.omit() or rep() left of them.
  std::size_t first = 0;
  if (!header.empty() && header[0].empty()) {
    first = 1;
    bool oneToN = nRows > 0;
    for (std::size_t r = 1; oneToN && r < t.size(); ++r) oneToN = t.field(r, 0) == std::to_string(r);
    if (oneToN)
      d.notes.push_back("the unnamed first column holds 1 to " + std::to_string(nRows) +
                        ": R's row names, left out");
    else if (nRows > 0)
      d.notes.push_back("the unnamed first column holds R's row names ('" + std::string(t.field(1, 0)) +
                        "' to '" + std::string(t.field(nRows, 0)) + "'), left out");
  }
  const auto column = [&](std::size_t c) { return "column " + std::to_string(c + 1) + " ('" + header[c] + "')"; };
  for (std::size_t c = first; c < header.size(); ++c) {
    if (header[c].empty()) {
      error = path + ":1: column " + std::to_string(c + 1) + " has no name";
      return false;
    }
    for (std::size_t e = first; e < c; ++e)
      if (header[e] == header[c]) {
        error = path + ":1: columns " + std::to_string(e + 1) + " and " + std::to_string(c + 1) +
                " are both named '" + header[c] + "'";
        return false;
      }
  }
  const auto find = [&](const std::string& name) {
    for (std::size_t c = first; c < header.size(); ++c)
      if (header[c] == name) return static_cast<int>(c);
    return -1;
  };
  const int yColumn = find(response);
  if (yColumn < 0) {
    error = path + ":1: no column named '" + response + "' for the response";
    return false;
  }
  int wColumn = -1;
  if (!weightsColumn.empty()) {
    if (weightsColumn == response) {
      error = path + ":1: column '" + response + "' cannot be both the response and the weights";
      return false;
    }
    wColumn = find(weightsColumn);
    if (wColumn < 0) {
      error = path + ":1: no column named '" + weightsColumn + "' for the weights";
      return false;
    }
  }
  if (header.size() - first < (wColumn < 0 ? 2u : 3u)) {
    error = path + ":1: no covariate columns besides the response '" + response + "'" +
            (wColumn < 0 ? "" : " and the weights '" + weightsColumn + "'");
    return false;
  }
  if (nRows == 0) {
    error = path + ": no observations after the header";
    return false;
  }
  const auto at = [&](std::size_t r, std::size_t c) {
    return path + ":" + std::to_string(t.lines[r]) + ": column '" + header[c] + "': ";
  };
  for (std::size_t r = 1; r < t.size(); ++r)
    for (std::size_t c = first; c < header.size(); ++c)
      if (missing(t.field(r, c))) {
        error = at(r, c) + "missing value";
        return false;
      }
  const char decimal = d.separator == ';' ? ',' : '.';

  // The response: the levels given, else integers ranked by value.
  const std::size_t yc = static_cast<std::size_t>(yColumn);
  if (!levels.empty()) {
    std::map<std::string, int, std::less<>> index;
    for (std::size_t l = 0; l < levels.size(); ++l) index[levels[l]] = static_cast<int>(l);
    std::vector<int> count(levels.size(), 0);
    for (std::size_t r = 1; r < t.size(); ++r) {
      const auto it = index.find(t.field(r, yc));
      if (it == index.end()) {
        error = at(r, yc) + "response '" + std::string(t.field(r, yc)) + "' is not one of --levels";
        return false;
      }
      d.y.push_back(it->second);
      ++count[it->second];
    }
    for (std::size_t l = 0; l < levels.size(); ++l)
      if (count[l] == 0) {
        error = path + ": column '" + response + "': level '" + levels[l] + "' of --levels has no observations";
        return false;
      }
    d.categories = levels;
  } else {
    std::vector<long> codes;
    for (std::size_t r = 1; r < t.size(); ++r) {
      long v;
      if (!parse_integer(t.field(r, yc), v)) {
        error = at(r, yc) + "response '" + std::string(t.field(r, yc)) +
                "' is not an integer (give labels their order with --levels)";
        return false;
      }
      codes.push_back(v);
    }
    std::vector<long> seen = codes;
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    for (long v : seen) d.categories.push_back(std::to_string(v));
    for (long v : codes)
      d.y.push_back(static_cast<std::int32_t>(std::lower_bound(seen.begin(), seen.end(), v) - seen.begin()));
  }
  if (d.categories.size() < 2) {
    error = path + ": column '" + response + "': " + std::to_string(d.categories.size()) +
            " category, at least two are needed";
    return false;
  }
  d.m = static_cast<int>(d.categories.size()) - 1;
  d.n = static_cast<int>(nRows);

  // The weights: numbers >= 0 as the covariates' are written; a category
  // of weight 0 would leave its intercept at infinity.
  if (wColumn >= 0) {
    const std::size_t wc = static_cast<std::size_t>(wColumn);
    std::vector<double> total(d.categories.size(), 0.0);
    for (std::size_t r = 1; r < t.size(); ++r) {
      double v;
      if (!parse_number(t.field(r, wc), decimal, v)) {
        error = at(r, wc) + "weight '" + std::string(t.field(r, wc)) +
                "' is not a finite number in decimal or scientific notation";
        return false;
      }
      if (v < 0) {
        error = at(r, wc) + "weight '" + std::string(t.field(r, wc)) + "' is negative";
        return false;
      }
      d.weights.push_back(v + 0.0);  // -0 as 0
      total[d.y[r - 1]] += v;
    }
    if (*std::max_element(total.begin(), total.end()) == 0) {
      error = path + ": column '" + weightsColumn + "': every weight is 0";
      return false;
    }
    for (std::size_t k = 0; k < total.size(); ++k)
      if (total[k] == 0) {
        error = path + ": column '" + weightsColumn + "': every observation of category '" + d.categories[k] +
                "' has weight 0";
        return false;
      }
  }

  // The covariates: numbers; R's logical constants, as one dummy named
  // after TRUE; or labels, as treatment dummies of every level but the
  // first in sorted order (bytewise, as R sorts in the C locale), named as
  // model.matrix names them.  Each column is one term.
  // Every field read as a number first, row by row, as the file lies.
  const std::size_t nCols = header.size();
  std::vector<double> numbers(nRows * nCols);
  std::vector<std::size_t> numeric(nCols, 0), notNumber(nCols, 0);
  for (std::size_t r = 1; r < t.size(); ++r)
    for (std::size_t c = first; c < nCols; ++c) {
      if (parse_number(t.field(r, c), decimal, numbers[(r - 1) + c * nRows]))
        ++numeric[c];
      else if (!notNumber[c])
        notNumber[c] = r;
    }
  for (std::size_t c = first; c < nCols; ++c) {
    if (c == yc || static_cast<int>(c) == wColumn) continue;
    const int term = static_cast<int>(d.terms.size());
    d.terms.push_back(header[c]);
    // A column of numbers but for some fields is refused, not taken as
    // labels: those are faults (or hex, or a decimal mark of the other kind).
    if (numeric[c] > 0 && notNumber[c]) {
      error = at(notNumber[c], c) + "'" + std::string(t.field(notNumber[c], c)) +
              "' is not a number in decimal or scientific notation, as the column's others are";
      return false;
    }
    if (numeric[c] == nRows) {
      d.names.push_back(header[c]);
      d.term.push_back(term);
      d.x.insert(d.x.end(), numbers.begin() + c * nRows, numbers.begin() + (c + 1) * nRows);
      continue;
    }
    bool logicals = true;
    for (std::size_t r = 1; logicals && r < t.size(); ++r) logicals = logical(t.field(r, c)) >= 0;
    if (logicals) {
      d.names.push_back(header[c] + "TRUE");
      d.term.push_back(term);
      for (std::size_t r = 1; r < t.size(); ++r) d.x.push_back(logical(t.field(r, c)));
      continue;
    }
    std::vector<std::string> labels;
    for (std::size_t r = 1; r < t.size(); ++r) labels.emplace_back(t.field(r, c));
    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    if (labels.size() < 2) {
      error = path + ": " + column(c) + " holds one label, '" + labels[0] + "'";
      return false;
    }
    for (std::size_t l = 1; l < labels.size(); ++l) {
      d.names.push_back(header[c] + labels[l]);
      d.term.push_back(term);
      for (std::size_t r = 1; r < t.size(); ++r) d.x.push_back(t.field(r, c) == labels[l]);
    }
  }
  d.p = static_cast<int>(d.names.size());
  for (int j = 0; j < d.p; ++j)
    for (int e = 0; e < j; ++e)
      if (d.names[e] == d.names[j]) {
        error = path + ": two covariates are named '" + d.names[j] + "' (a column, and a dummy of another)";
        return false;
      }
  return true;
}

namespace {

// A field as RFC 4180 writes it: quoted, its quotes doubled, where it
// holds a comma, a quote, a line break or spaces at an end.
std::string csv_field(const std::string& s) {
  const bool quote = s.find_first_of(",\"\r\n") != std::string::npos ||
                     (!s.empty() && (s.front() == ' ' || s.back() == ' '));
  if (!quote) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

}  // namespace

void write_csv(const Data& d, std::FILE* out) {
  std::string weights = "weights";
  const auto taken = [&](const std::string& name) {
    return name == "y" || std::find(d.names.begin(), d.names.end(), name) != d.names.end();
  };
  while (taken(weights)) weights += '_';
  std::fprintf(out, "y");
  for (const std::string& name : d.names) std::fprintf(out, ",%s", csv_field(name).c_str());
  if (!d.weights.empty()) std::fprintf(out, ",%s", weights.c_str());
  std::fprintf(out, "\n");
  for (int i = 0; i < d.n; ++i) {
    std::fprintf(out, "%s", csv_field(d.categories[d.y[i]]).c_str());
    for (int j = 0; j < d.p; ++j) std::fprintf(out, ",%.17g", d.x[i + static_cast<std::size_t>(j) * d.n]);
    if (!d.weights.empty()) std::fprintf(out, ",%.17g", d.weights[i]);
    std::fprintf(out, "\n");
  }
}

}  // namespace fit
