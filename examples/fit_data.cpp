#include "fit_data.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string_view>

#include "fit_number.h"

namespace fit {
namespace {

double sigmoid(double t) { return 1 / (1 + std::exp(-t)); }

// The file read in chunks of 4 MiB, record by record and field by field
// (RFC 4180 as libcsv reads it strictly, spaces trimmed around fields):
// the buffer holds the record being read from its current field on, and
// grows only for a field longer than itself.  Quotes are undone in a
// scratch string only where a field doubles one.  Blank lines and records
// of one empty field are the caller's to leave out.
class Fields {
 public:
  enum Result { kField, kLast, kMalformed, kNone };  // a field; the record's last; a fault; not read

  Fields(int fd, char sep) : fd_(fd), sep_(sep), buf_(kChunk) {
    for (int c : {static_cast<int>(static_cast<unsigned char>(sep)), int{'\r'}, int{'\n'}, int{'"'}}) stop_[c] = true;
  }
  void set_separator(char sep) {
    stop_[static_cast<unsigned char>(sep_)] = false;
    sep_ = sep;
    stop_[static_cast<unsigned char>(sep)] = true;
  }
  // Leaves out a UTF-8 byte-order mark.
  void skip_bom() {
    while (fill_ < 3 && !eof_) more();
    if (fill_ >= 3 && std::memcmp(buf_.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
  }
  // The separator of the header line: whichever of comma, semicolon and
  // tab occurs most often outside quotes (a comma where none does).
  char detect_separator() {
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (std::size_t i = pos_;; ++i) {
      if (i == fill_) {
        if (eof_) break;
        i -= more();
        if (i == fill_) break;
      }
      const char c = buf_[i];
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
  // Moves to the next record, past blank lines; false at the end.
  bool begin_record() {
    std::size_t i = pos_;
    for (;;) {
      while (i < fill_ && (buf_[i] == ' ' || buf_[i] == '\r' || buf_[i] == '\n')) line_ += buf_[i++] == '\n';
      if (i < fill_) break;
      pos_ = i;
      if (eof_) return false;
      i -= more();
      if (i == fill_ && eof_) return false;
    }
    pos_ = i;
    recordLine_ = line_;
    return true;
  }
  // The record's next field, valid until the next call.
  Result field(std::string_view& out) {
    std::size_t i = pos_;
    for (;;) {
      while (i < fill_ && buf_[i] == ' ') ++i;
      if (i < fill_ || eof_) break;
      i -= more();
    }
    if (i < fill_ && buf_[i] == '"') return quoted(i + 1, out);
    std::size_t b = i;
    for (;;) {
      const char* q = buf_.data() + i;
      const char* const e = buf_.data() + fill_;
      while (q < e && !stop_[static_cast<unsigned char>(*q)]) ++q;
      i = static_cast<std::size_t>(q - buf_.data());
      if (i < fill_ || eof_) break;
      const std::size_t s = more();
      i -= s;
      b -= s;
    }
    if (i < fill_ && buf_[i] == '"') return kMalformed;  // a quote inside an unquoted field
    std::size_t e = i;
    while (e > b && buf_[e - 1] == ' ') --e;
    out = {buf_.data() + b, e - b};
    return finish(i);
  }
  // A number that is the whole unquoted field at the reading position,
  // parsed where it lies: kField or kLast with the field in out, or kNone,
  // nothing read, where the field is anything else or reaches the end of
  // what the buffer holds.
  Result number(char decimal, double& v, std::string_view& out) {
    const char* s = buf_.data() + pos_;
    const std::size_t avail = fill_ - pos_;
    const std::size_t n = number_prefix(s, avail, decimal, v);
    if (n == 0 || n == avail) return kNone;
    const char c = s[n];
    if (c != sep_ && c != '\n' && c != '\r') return kNone;
    out = {s, n};
    return finish(pos_ + n);
  }
  int line() const { return line_; }
  int record_line() const { return recordLine_; }
  bool failed() const { return ioError_; }

 private:
  static constexpr std::size_t kChunk = std::size_t{4} << 20;

  // Moves the buffer's text from pos_ on to its start and reads more after
  // it; returns the shift.
  std::size_t more() {
    const std::size_t shift = pos_;
    if (shift) {
      std::memmove(buf_.data(), buf_.data() + shift, fill_ - shift);
      fill_ -= shift;
      pos_ = 0;
    }
    if (fill_ == buf_.size()) buf_.resize(buf_.size() * 2);
    while (!eof_) {
      const ssize_t got = ::read(fd_, buf_.data() + fill_, buf_.size() - fill_);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ioError_ = got < 0;
        eof_ = true;
      } else {
        fill_ += static_cast<std::size_t>(got);
      }
      break;
    }
    return shift;
  }
  // Past the field's end at i: a separator, a line end or the file's end.
  Result finish(std::size_t i) {
    if (i == fill_) {
      pos_ = i;
      return kLast;
    }
    pos_ = i + 1;
    if (buf_[i] == sep_) return kField;
    line_ += buf_[i] == '\n';
    return kLast;
  }
  // A quoted field from i, past its opening quote.
  Result quoted(std::size_t i, std::string_view& out) {
    std::size_t b = i;
    bool copied = false;
    int newlines = 0;
    scratch_.clear();
    for (;;) {
      while (i < fill_ && buf_[i] != '"') newlines += buf_[i++] == '\n';
      if (i == fill_ || (i + 1 == fill_ && !eof_)) {
        if (eof_) return kMalformed;  // no closing quote
        const std::size_t s = more();
        i -= s;
        b -= s;
        continue;
      }
      if (i + 1 < fill_ && buf_[i + 1] == '"') {  // a doubled quote
        scratch_.append(buf_.data() + b, i + 1 - b);
        copied = true;
        i += 2;
        b = i;
        continue;
      }
      break;
    }
    std::size_t close = i++;
    for (;;) {
      while (i < fill_ && buf_[i] == ' ') ++i;
      if (i < fill_ || eof_) break;
      const std::size_t s = more();
      i -= s;
      b -= s;
      close -= s;
    }
    if (i < fill_ && buf_[i] != sep_ && buf_[i] != '\r' && buf_[i] != '\n') return kMalformed;
    line_ += newlines;
    if (copied) {
      scratch_.append(buf_.data() + b, close - b);
      out = scratch_;
    } else {
      out = {buf_.data() + b, close - b};
    }
    return finish(i);
  }

  int fd_;
  char sep_;
  bool stop_[256] = {};
  std::vector<char> buf_;
  std::size_t pos_ = 0, fill_ = 0;
  bool eof_ = false, ioError_ = false;
  int line_ = 1, recordLine_ = 1;
  std::string scratch_;
};

// A column's numbers as they are read, in blocks of 1 MiB mapped one by
// one, so that each goes back to the system as soon as it is copied out.
class Numbers {
 public:
  Numbers() = default;
  Numbers(const Numbers&) = delete;
  Numbers& operator=(const Numbers&) = delete;
  ~Numbers() { release(); }
  bool push(double v) {
    if (next_ == end_ && !grow()) return false;
    *next_++ = v;
    return true;
  }
  // Appends the numbers to out and gives their memory back.
  void move_to(std::vector<double>& out) {
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      const std::size_t count = b + 1 < blocks_.size() ? kBlock : static_cast<std::size_t>(next_ - blocks_[b]);
      out.insert(out.end(), blocks_[b], blocks_[b] + count);
      ::munmap(blocks_[b], kBlock * sizeof(double));
      blocks_[b] = nullptr;
    }
    blocks_.clear();
    next_ = end_ = nullptr;
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 17;
  bool grow() {
    void* b = ::mmap(nullptr, kBlock * sizeof(double), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (b == MAP_FAILED) return false;
    blocks_.push_back(static_cast<double*>(b));
    next_ = blocks_.back();
    end_ = next_ + kBlock;
    return true;
  }
  void release() {
    for (double* b : blocks_)
      if (b) ::munmap(b, kBlock * sizeof(double));
  }
  std::vector<double*> blocks_;
  double* next_ = nullptr;
  double* end_ = nullptr;
};

// The distinct labels of a column, each given an index in the order met.
class Dictionary {
 public:
  std::int32_t index(std::string_view s) {
    if (keys.size() * 2 >= slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t h = hash(s) & mask;; h = (h + 1) & mask) {
      const std::int32_t k = slots_[h];
      if (k < 0) {
        slots_[h] = static_cast<std::int32_t>(keys.size());
        keys.emplace_back(s);
        return slots_[h];
      }
      if (keys[k] == s) return k;
    }
  }
  std::vector<std::string> keys;

 private:
  static std::size_t hash(std::string_view s) {
    std::uint64_t h = 1469598103934665603u;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211u;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
  void grow() {
    slots_.assign(std::max<std::size_t>(16, slots_.size() * 2), -1);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = 0; k < keys.size(); ++k) {
      std::size_t h = hash(keys[k]) & mask;
      while (slots_[h] >= 0) h = (h + 1) & mask;
      slots_[h] = static_cast<std::int32_t>(k);
    }
  }
  std::vector<std::int32_t> slots_;
};
// A missing value, in every column alike: an empty field, NA, NaN or ".".
bool missing(std::string_view s) { return s.empty() || s == "NA" || s == "NaN" || s == "."; }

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

namespace {

// A field that is the decimal digits of v, as R writes row names 1 to n.
bool is_decimal(std::string_view s, std::size_t v) {
  char digits[24];
  std::size_t k = sizeof digits;
  do digits[--k] = static_cast<char>('0' + v % 10);
  while (v /= 10);
  return s.size() == sizeof digits - k && std::memcmp(s.data(), digits + k, s.size()) == 0;
}

bool integer_field(std::string_view s, long& v) {
  std::size_t i = s.size() && (s[0] == '+' || s[0] == '-');
  if (s.size() > i && s.size() - i <= static_cast<std::size_t>(std::numeric_limits<long>::digits10)) {
    long a = 0;
    std::size_t k = i;
    for (; k < s.size() && static_cast<unsigned>(s[k] - '0') < 10; ++k) a = a * 10 + (s[k] - '0');
    if (k == s.size()) {
      v = s[0] == '-' ? -a : a;
      return true;
    }
  }
  return parse_integer(s, v);  // strtol's other spellings
}

// What a column of the file becomes, and what it holds as it is read.
struct Column {
  enum Kind { kRowNames, kResponse, kWeights, kCovariate } kind = kCovariate;
  enum Type { kUnknown, kNumbers, kLabels } type = kUnknown;
  Numbers numbers;
  std::vector<std::int32_t> index;  // a label column's: each row's label in labels
  Dictionary labels;
};

}  // namespace

// One pass over the file: each field goes to its column as it is read,
// numbers straight into the column's blocks, labels as indices into the
// column's dictionary.  A covariate column's first field decides its type:
// a number makes it a column of numbers, anything else one of labels (R's
// logical constants among them: TRUE/FALSE is decided at the end, from
// the dictionary).  A later field of the other kind is a fault, so no
// column ever changes its type and no text is kept but the labels'.
// Faults are reported as the file is read, the first met: within a record,
// a wrong count of fields before a fault in a field.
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
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    error = path + ": cannot open";
    return false;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  Fields in(fd, sep ? sep : ',');
  in.skip_bom();
  if (sep == 0) in.set_separator(sep = in.detect_separator());
  d = Data{};
  d.separator = sep;
  const auto malformed = [&](int line) {
    error = path + ":" + std::to_string(line) + ": malformed quoted field in the record from this line";
    return false;
  };
  const auto unreadable = [&] {
    error = path + ": cannot read";
    return false;
  };

  // The header: the first record that is not one empty field.
  std::vector<std::string> header;
  for (;;) {
    if (!in.begin_record()) {
      if (in.failed()) return unreadable();
      error = path + ": empty file, a header row was expected";
      return false;
    }
    header.clear();
    std::string_view f;
    Fields::Result r;
    do {
      r = in.field(f);
      if (r == Fields::kMalformed) return malformed(in.record_line());
      header.emplace_back(f);
    } while (r == Fields::kField);
    if (header.size() > 1 || !header[0].empty()) break;
  }
  const std::size_t nCols = header.size();
  const std::size_t first = header[0].empty() ? 1 : 0;  // R's row names
  const auto column = [&](std::size_t c) { return "column " + std::to_string(c + 1) + " ('" + header[c] + "')"; };
  for (std::size_t c = first; c < nCols; ++c) {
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
    for (std::size_t c = first; c < nCols; ++c)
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
  if (nCols - first < (wColumn < 0 ? 2u : 3u)) {
    error = path + ":1: no covariate columns besides the response '" + response + "'" +
            (wColumn < 0 ? "" : " and the weights '" + weightsColumn + "'");
    return false;
  }
  std::vector<Column> cols(nCols);
  if (first) cols[0].kind = Column::kRowNames;
  const std::size_t yc = static_cast<std::size_t>(yColumn);
  cols[yc].kind = Column::kResponse;
  if (wColumn >= 0) cols[static_cast<std::size_t>(wColumn)].kind = Column::kWeights;
  const char decimal = sep == ';' ? ',' : '.';
  std::map<std::string, int, std::less<>> levelIndex;
  for (std::size_t l = 0; l < levels.size(); ++l) levelIndex[levels[l]] = static_cast<int>(l);
  std::vector<int> levelCount(levels.size(), 0);
  std::vector<long> codes;
  std::string firstName, lastName;  // of the row names
  bool oneToN = true;
  int firstLine = 0;  // the first observation's

  // The observations.
  std::size_t nRows = 0;
  const auto at = [&](int line, std::size_t c) {
    return path + ":" + std::to_string(line) + ": column '" + header[c] + "': ";
  };
  std::string pending;  // the record's first fault in a field
  // Takes field c of the record being read, or notes its fault in pending.
  const auto take = [&](std::size_t c, std::string_view s, const double* parsed) {
    Column& col = cols[c];
    if (col.kind == Column::kRowNames) {
      if (nRows == 0) firstName.assign(s);
      lastName.assign(s);
      oneToN = oneToN && is_decimal(s, nRows + 1);
      return;
    }
    if (!parsed && missing(s)) {
      pending = at(in.record_line(), c) + "missing value";
      return;
    }
    double v = parsed ? *parsed : 0;
    switch (col.kind) {
      case Column::kResponse:
        if (!levels.empty()) {
          const auto it = levelIndex.find(s);
          if (it == levelIndex.end()) {
            pending = at(in.record_line(), c) + "response '" + std::string(s) + "' is not one of --levels";
            return;
          }
          d.y.push_back(it->second);
          ++levelCount[it->second];
        } else {
          long code;
          if (!integer_field(s, code)) {
            pending = at(in.record_line(), c) + "response '" + std::string(s) +
                      "' is not an integer (give labels their order with --levels)";
            return;
          }
          codes.push_back(code);
        }
        return;
      case Column::kWeights:
        if (!parsed && !parse_number(s.data(), s.size(), decimal, v)) {
          pending = at(in.record_line(), c) + "weight '" + std::string(s) +
                    "' is not a finite number in decimal or scientific notation";
          return;
        }
        if (v < 0) {
          pending = at(in.record_line(), c) + "weight '" + std::string(s) + "' is negative";
          return;
        }
        d.weights.push_back(v + 0.0);  // -0 as 0
        return;
      default:
        break;
    }
    // A covariate.  A column of numbers but for some fields is refused,
    // not taken as labels: those are faults (or hex, or a decimal mark of
    // the other kind).
    const bool number = parsed || parse_number(s.data(), s.size(), decimal, v);
    if (col.type == Column::kUnknown) col.type = number ? Column::kNumbers : Column::kLabels;
    if (col.type == Column::kNumbers) {
      if (!number)
        pending = at(in.record_line(), c) + "'" + std::string(s) +
                  "' is not a number in decimal or scientific notation, as the column's others are";
      else if (!col.numbers.push(v))
        pending = path + ": out of memory";
    } else if (number) {
      pending = at(firstLine, c) + "'" + col.labels.keys[0] +
                "' is not a number in decimal or scientific notation, as the column's others are";
    } else {
      col.index.push_back(col.labels.index(s));
    }
  };
  while (in.begin_record()) {
    std::size_t count = 0;
    bool heldEmpty = false;  // field 0, empty: taken once the record has another
    pending.clear();
    if (nRows == 0) firstLine = in.record_line();
    std::string_view f;
    Fields::Result r;
    do {
      // Most fields are numbers, parsed where they lie in the buffer.
      if (count < nCols && !heldEmpty && pending.empty() && cols[count].kind != Column::kRowNames) {
        double v;
        r = in.number(decimal, v, f);
        if (r != Fields::kNone) {
          Column& col = cols[count];
          if (col.type == Column::kNumbers && col.numbers.push(v)) {  // a covariate's, as most are
            ++count;
            continue;
          }
          take(count, f, col.kind == Column::kResponse ? nullptr : &v);
          ++count;
          continue;
        }
      }
      r = in.field(f);
      if (r == Fields::kMalformed) return malformed(in.record_line());
      if (count == 0 && f.empty()) {
        heldEmpty = true;
      } else {
        if (heldEmpty) {
          take(0, {}, nullptr);
          heldEmpty = false;
        }
        if (count < nCols && pending.empty()) take(count, f, nullptr);
      }
      ++count;
    } while (r == Fields::kField);
    if (count == 1 && heldEmpty) continue;  // one empty field: a blank line
    if (count != nCols) {
      error = path + ":" + std::to_string(in.record_line()) + ": " + std::to_string(count) + " fields, the header has " +
              std::to_string(nCols);
      return false;
    }
    if (!pending.empty()) {
      error = pending;
      return false;
    }
    ++nRows;
  }
  if (in.failed()) return unreadable();
  if (nRows == 0) {
    error = path + ": no observations after the header";
    return false;
  }
  if (first) {
    if (oneToN)
      d.notes.push_back("the unnamed first column holds 1 to " + std::to_string(nRows) + ": R's row names, left out");
    else
      d.notes.push_back("the unnamed first column holds R's row names ('" + firstName + "' to '" + lastName +
                        "'), left out");
  }

  // The response: the levels given, else integers ranked by value.
  if (!levels.empty()) {
    for (std::size_t l = 0; l < levels.size(); ++l)
      if (levelCount[l] == 0) {
        error = path + ": column '" + response + "': level '" + levels[l] + "' of --levels has no observations";
        return false;
      }
    d.categories = levels;
  } else {
    std::vector<long> seen = codes;
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    for (long v : seen) d.categories.push_back(std::to_string(v));
    d.y.resize(nRows);
    for (std::size_t r = 0; r < nRows; ++r)
      d.y[r] = static_cast<std::int32_t>(std::lower_bound(seen.begin(), seen.end(), codes[r]) - seen.begin());
    std::vector<long>().swap(codes);
  }
  if (d.categories.size() < 2) {
    error = path + ": column '" + response + "': " + std::to_string(d.categories.size()) +
            " category, at least two are needed";
    return false;
  }
  d.m = static_cast<int>(d.categories.size()) - 1;
  d.n = static_cast<int>(nRows);

  // The weights: a category of weight 0 would leave its intercept at infinity.
  if (wColumn >= 0) {
    std::vector<double> total(d.categories.size(), 0.0);
    for (std::size_t r = 0; r < nRows; ++r) total[d.y[r]] += d.weights[r];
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
  std::size_t p = 0;
  std::vector<std::vector<std::int32_t>> rank(nCols);  // a label column's: each label's place in sorted order
  std::vector<char> logicals(nCols, 0);
  for (std::size_t c = first; c < nCols; ++c) {
    Column& col = cols[c];
    if (col.kind != Column::kCovariate) continue;
    if (col.type == Column::kNumbers) {
      ++p;
      continue;
    }
    const std::vector<std::string>& keys = col.labels.keys;
    logicals[c] = std::all_of(keys.begin(), keys.end(), [](const std::string& k) { return logical(k) >= 0; });
    if (logicals[c]) {
      ++p;
      continue;
    }
    if (keys.size() < 2) {
      error = path + ": " + column(c) + " holds one label, '" + keys[0] + "'";
      return false;
    }
    std::vector<std::int32_t> order(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) order[k] = static_cast<std::int32_t>(k);
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) { return keys[a] < keys[b]; });
    rank[c].resize(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) rank[c][order[k]] = static_cast<std::int32_t>(k);
    p += keys.size() - 1;
  }
  d.x.reserve(p * nRows);
  for (std::size_t c = first; c < nCols; ++c) {
    Column& col = cols[c];
    if (col.kind != Column::kCovariate) continue;
    const int term = static_cast<int>(d.terms.size());
    d.terms.push_back(header[c]);
    if (col.type == Column::kNumbers) {
      d.names.push_back(header[c]);
      d.term.push_back(term);
      col.numbers.move_to(d.x);
      continue;
    }
    const std::vector<std::string>& keys = col.labels.keys;
    if (logicals[c]) {
      d.names.push_back(header[c] + "TRUE");
      d.term.push_back(term);
      for (std::int32_t k : col.index) d.x.push_back(logical(keys[k]));
    } else {
      std::vector<std::int32_t> sorted(keys.size());
      for (std::size_t k = 0; k < keys.size(); ++k) sorted[rank[c][k]] = static_cast<std::int32_t>(k);
      for (std::size_t l = 1; l < keys.size(); ++l) {
        d.names.push_back(header[c] + keys[sorted[l]]);
        d.term.push_back(term);
        const std::int32_t want = static_cast<std::int32_t>(l);
        for (std::int32_t k : col.index) d.x.push_back(rank[c][k] == want);
      }
    }
    std::vector<std::int32_t>().swap(col.index);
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
