// nalt_which_path ROUTINE ROWS COLS [--in-place] [--offset BYTES]
//
// Prints the path one call of a routine takes on this CPU: the instruction
// set, the store policy, the traversal, the choices within it and its block
// sizes.  The call is a real one, into the entry points the library would
// choose here, built from the library's sources with the choices reported
// as they are taken (NALT_TRACE_PATHS, see src/path_trace.h).  ROWS x COLS
// is the matrix of maxRow, rowCumsum and rowCumprod, lassoC's beta (ROWS
// groups of COLS; 1 is the lasso) and yseqlogconstructor's num and den.
// The inputs hold ones (no zero maximum, no NaN; every observation in the
// highest category), each from a page; a separate output starts BYTES
// (default 0) past a page after the last, so that their distance modulo
// 4 KiB is BYTES; --in-place writes over mat, beta or num.  The last line,
// "took: ...", is the store policy, the traversal and its block sizes in
// one, as the tests' tables of paths (tests/path_cases.h) give them.
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nalt_kernels.h"
#include "path_trace.h"

namespace {

struct Record {
  std::string key, text;
  long long number;
};
std::vector<Record> g_records;

}  // namespace

void nalt::trace::took(const char* key, const char* text, long long number) {
  g_records.push_back({key, text, number});
}

namespace {

const nalt::EntryPoints& chosen_set(const char*& name) {
#if defined(NALT_HAVE_AVX2) || defined(NALT_HAVE_AVX512)
  const nalt::EntryPoints& e = nalt::widest_entry_points();
#if defined(NALT_HAVE_AVX512)
  if (&e == &nalt::avx512::kEntryPoints) return name = "avx512 (AVX-512F, 64-byte vectors)", e;
#endif
#if defined(NALT_HAVE_AVX2)
  if (&e == &nalt::avx2::kEntryPoints) return name = "avx2 (32-byte vectors)", e;
#endif
#endif
  name = "baseline";
  return nalt::baseline::kEntryPoints;
}

int usage() {
  std::fprintf(stderr,
               "usage: nalt_which_path ROUTINE ROWS COLS [--in-place] [--offset BYTES]\n"
               "  ROUTINE: maxRow, rowCumsum, rowCumprod (a ROWS x COLS matrix), lassoC (ROWS groups\n"
               "  of COLS coefficients), yseqlogconstructor (ROWS observations, COLS categories)\n");
  return 2;
}

bool parse_count(const char* s, long long& v) {
  char* end = nullptr;
  errno = 0;
  v = std::strtoll(s, &end, 10);
  return errno == 0 && end != s && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string routine = argv[1];
  long long rows_ = 0, cols = 0, offset = 0;
  bool inPlace = false;
  if (!parse_count(argv[2], rows_) || !parse_count(argv[3], cols) || rows_ <= 0 || cols <= 0 ||
      rows_ > INT32_MAX || cols > INT32_MAX) {
    std::fprintf(stderr, "nalt_which_path: ROWS and COLS are counts from 1 to 2^31 - 1\n");
    return 2;
  }
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--in-place") == 0) {
      inPlace = true;
    } else if (std::strcmp(argv[i], "--offset") == 0 && i + 1 < argc && parse_count(argv[i + 1], offset) &&
               offset >= 0 && offset % 8 == 0) {
      ++i;
    } else {
      std::fprintf(stderr, "nalt_which_path: unknown option %s (--offset takes a multiple of 8 bytes)\n", argv[i]);
      return usage();
    }
  }
  const char* setName = nullptr;
  const nalt::EntryPoints& set = chosen_set(setName);
  const bool rows = routine == "maxRow" || routine == "rowCumsum" || routine == "rowCumprod";
  if (!rows && routine != "lassoC" && routine != "yseqlogconstructor") return usage();

  // The inputs one after another, each from a page (mat; beta; num and
  // den), the output offset bytes past the page after the last.
  const std::size_t page = 4096, n = static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols);
  auto pages = [&](std::size_t bytes) { return (bytes + page - 1) / page * page; };
  const std::size_t inBytes = n * sizeof(double), inputs = routine == "yseqlogconstructor" ? 2 : 1;
  const std::size_t outBytes = (routine == "maxRow" ? static_cast<std::size_t>(rows_) : n) * sizeof(double);
  const std::size_t outStart = inputs * pages(inBytes) + static_cast<std::size_t>(offset);
  const std::size_t total = inPlace ? inputs * pages(inBytes) : outStart + outBytes;
  void* area = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (area == MAP_FAILED) {
    std::fprintf(stderr, "nalt_which_path: cannot map %zu bytes\n", total);
    return 1;
  }
  char* base = static_cast<char*>(area);
  double* in = reinterpret_cast<double*>(base);
  for (std::size_t k = 0; k < inputs * pages(inBytes) / sizeof(double); ++k) in[k] = 1.0;
  double* out = inPlace ? in : reinterpret_cast<double*>(base + outStart);

  const std::int32_t r = static_cast<std::int32_t>(rows_), c = static_cast<std::int32_t>(cols);
  if (rows) {
    auto fn = routine == "maxRow" ? set.maxRow : routine == "rowCumsum" ? set.rowCumsum : set.rowCumprod;
    fn(in, &r, &c, out);
  } else if (routine == "lassoC") {
    // ROWS groups of COLS coefficients (COLS 1: the lasso), weights of one.
    std::vector<double> weights(static_cast<std::size_t>(r), 1.0), norms(static_cast<std::size_t>(r), 0.0);
    double lambda = 0.5;
    set.lassoC(in, &lambda, weights.data(), &c, &r, norms.data(), out);
  } else {
    // ROWS observations of COLS categories, each in the highest.
    std::vector<std::int32_t> y(static_cast<std::size_t>(r), c - 1);
    set.yseqlogconstructor(in, reinterpret_cast<double*>(base + pages(inBytes)), &r, &c, y.data(), out);
  }

  std::printf("%s %lld x %lld, %s\n", routine.c_str(), rows_, cols,
              inPlace ? "output over the (first) input"
                      : ("separate output, " + std::to_string(offset % page) +
                         " bytes past the input modulo 4 KiB").c_str());
  std::printf("instruction set: %s\n", setName);
  std::printf("last-level cache: %lld KiB\n", static_cast<long long>(nalt::last_level_cache_bytes() >> 10));
  std::string policy = "Cached (from the entry: the policy is not asked)", traversal, within;
  for (const Record& rec : g_records) {
    if (rec.text.empty() && rec.number < 0) continue;
    if (rec.key == "store policy") {
      policy = rec.text;
    } else if (rec.key == "traversal") {
      traversal = rec.text;
      if (rec.number >= 0) {
        // "cum_narrow, from the entry" with 8 reads "cum_narrow<8>, from the entry".
        const std::size_t at = traversal.find(',');
        traversal.insert(at == std::string::npos ? traversal.size() : at, "<" + std::to_string(rec.number) + ">");
      }
    } else if (rec.key == "within") {
      within += ", " + rec.text + (rec.number >= 0 ? " (" + std::to_string(rec.number) + ")" : "");
    }
  }
  std::printf("store policy: %s\n", policy.c_str());
  std::printf("traversal: %s%s\n", traversal.c_str(), within.c_str());
  std::string sizes;
  for (const Record& rec : g_records)
    if (rec.key != "store policy" && rec.key != "traversal" && rec.key != "within" && rec.number >= 0) {
      const std::string size = rec.text + (rec.text.empty() ? "" : " ") + std::to_string(rec.number);
      std::printf("%s: %s\n", rec.key.c_str(), size.c_str());
      sizes += "; " + rec.key + " " + size;
    }
  const std::string shortPolicy = policy.substr(0, policy.find(' '));
  std::printf("took: %s: %s%s%s\n", shortPolicy.c_str(), traversal.c_str(), within.c_str(), sizes.c_str());
  munmap(area, total);
  return 0;
}
