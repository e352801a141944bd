// Benchmarks of the five routines on large (256 MiB) and cache-resident
// shapes.  Each case is timed against two baselines from the same run:
// glibc memcpy moving the case's output bytes (for maxRow, a plain streaming
// read of its input), and the plain row-by-row form of the routine.  At the
// end a table gives, per case, the time, the effective bandwidth (each input
// byte read once, each output byte written once), its ratio to the
// baseline's bandwidth, and the speed-up over the plain form.
//
//   nalt_bench [--quick | --sweep] [Google Benchmark flags]
//
// --quick runs the cache-resident shapes only.  --sweep runs the size sweep
// instead: every routine from 64 KiB to 256 MiB of input in steps of 4x, at
// several widths, called in turn with the plain storage-order loop
// (bench/peers.cpp, -O3 -march=native) and memcpy or a streaming read; with
// --benchmark_out=FILE.json the runs go to a file for bench/sweep_report.R.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "eigen_peers.h"
#include "fresh_calls.h"
#include "nalt.h"
#include "peers.h"
#include "reference/reference.h"

namespace {

using Fn = std::function<void()>;

// One large mapping per buffer, touched up front so that page faults stay
// out of the timings.
struct Buffer {
  explicit Buffer(std::size_t bytes) : bytes(bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) std::abort();
    data = static_cast<double*>(p);
    if (std::getenv("NALT_BENCH_HUGEPAGES")) madvise(p, bytes, MADV_HUGEPAGE);
    std::memset(p, 0, bytes);
  }
  ~Buffer() { munmap(data, bytes); }
  std::size_t bytes;
  double* data;
};

constexpr std::size_t kBig = std::size_t{256} << 20;

struct Arena {
  // a, b: inputs; c: outputs; d: memcpy's destination; e: a copy of a for
  // the in-place cases, which change their input; f: a copy of a that the
  // sweep copies into a before each call.  Each has room for the sweep's
  // placements past its 256 MiB.
  static constexpr std::size_t kBytes = kBig + (std::size_t{64} << 10);
  Buffer a{kBytes}, b{kBytes}, c{kBytes}, d{kBytes}, e{kBytes}, f{kBytes};
  std::vector<std::int32_t> y = std::vector<std::int32_t>(kBig / 8);
  Arena() {
    // Values near 1 keep long running products and repeated in-place calls
    // away from overflow and subnormals, whose slow paths would be measured
    // instead of the memory system.
    std::uint64_t s = 42;
    for (std::size_t k = 0; k < kBig / 8; ++k) {
      s = s * 6364136223846793005u + 1442695040888963407u;
      const double u = static_cast<double>(s >> 11) * 0x1p-53;
      a.data[k] = e.data[k] = f.data[k] = 0.999 + 0.002 * u;
      b.data[k] = 1.001 - 0.002 * u;
    }
  }
};

Arena* g_arena;

// The arrays the sweep's points and the limits use, within the arena's
// buffers: where they lie against each other modulo 4 KiB changes a
// traversal's speed by up to a third, and users' arrays lie anywhere, so
// the sweep moves them from round to round through kPlacements places:
// placement p puts the matrix p * 8 lines into its page (modulo 4 KiB), the
// output c 9 * p lines past it, b 5 * p and d 13 * p (e and f beside the
// matrix), so that their distances modulo 4 KiB go evenly round a page.
// The other cases keep placement 0, every array at a page start.
struct Placed {
  double *a, *b, *c, *d, *e, *f;
};
Placed g_at;
constexpr int kPlacements = 8;
void place(int p) {
  constexpr std::size_t kLineDoubles = 8, kPage = 512;  // in doubles
  const std::size_t k = (8 * p * kLineDoubles) % kPage;
  auto past = [&](std::size_t lines) { return (k + lines * p * kLineDoubles) % kPage; };
  g_at = {g_arena->a.data + k,        g_arena->b.data + past(5), g_arena->c.data + past(9),
          g_arena->d.data + past(13), g_arena->e.data + k,       g_arena->f.data + k};
}

// What a case reports into the table.
struct Case {
  std::string routine, shape, note;
  double bytes;                       // bytes that must move per call
  std::string fast, plain, baseline;  // benchmark names
};
std::vector<Case> g_cases;
// name -> seconds per call: a case's best, a sweep point's median round
std::map<std::string, double> g_best;

void add_bench(const std::string& name, Fn fn, double bytes, bool slow = false) {
  auto* b = benchmark::RegisterBenchmark(name.c_str(), [fn, bytes](benchmark::State& st) {
    for (auto _ : st) {
      fn();
      benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(bytes * static_cast<double>(st.iterations())));
  });
  b->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(slow ? 1 : 3);
  b->MinTime(slow ? 0.01 : 0.2);
}

// The baseline for maxRow: a plain streaming read, summing in eight
// independent vector accumulators so that the loop is limited by the
// loads alone.
double read_stream(const double* p, std::size_t n) {
#if defined(__SSE2__)
  __m128d s[8];
  for (__m128d& v : s) v = _mm_setzero_pd();
  std::size_t k = 0;
  for (; k + 16 <= n; k += 16)
    for (int v = 0; v < 8; ++v) s[v] = _mm_add_pd(s[v], _mm_loadu_pd(p + k + 2 * v));
  double out[2], total = 0;
  for (const __m128d& v : s) {
    _mm_storeu_pd(out, v);
    total += out[0] + out[1];
  }
#else
  double total = 0;
  std::size_t k = 0;
#endif
  for (; k < n; ++k) total += p[k];
  return total;
}

// Registers a baseline once per name; returns the name.
std::string baseline(const std::string& name, Fn fn, double bytes) {
  static std::map<std::string, bool> made;
  if (!made[name]) {
    made[name] = true;
    add_bench(name, std::move(fn), bytes);
  }
  return name;
}

// The limits: memcpy of `bytes` (which moves twice as many), and a
// streaming read of them.
Fn memcpy_of(std::size_t bytes) {
  return [bytes] { std::memcpy(g_at.d, g_at.c, bytes); };
}
Fn read_of(std::size_t bytes) {
  return [bytes] { benchmark::DoNotOptimize(read_stream(g_at.a, bytes / 8)); };
}

std::string memcpy_bench(std::size_t bytes) {
  return baseline("memcpy/" + std::to_string(bytes), memcpy_of(bytes), 2.0 * bytes);
}

std::string read_bench(std::size_t bytes) {
  return baseline("read/" + std::to_string(bytes), read_of(bytes), static_cast<double>(bytes));
}

std::string shape_name(std::int64_t r, std::int64_t c) {
  return std::to_string(r) + " x " + std::to_string(c);
}

using RowFn = void (*)(const double*, const std::int32_t*, const std::int32_t*, double*);

void row_case(const char* routine, RowFn lib, RowFn ref, std::int32_t r, std::int32_t c, bool inPlace) {
  const bool isMax = std::strcmp(routine, "maxRow") == 0;
  const std::size_t in = std::size_t(r) * c * 8, out = isMax ? std::size_t(r) * 8 : in;
  const double bytes = static_cast<double>(in + out);
  const std::string base = std::string(routine) + "/" + shape_name(r, c) + (inPlace ? "/in-place" : "");
  double* src = inPlace ? g_arena->e.data : g_arena->a.data;
  double* dst = inPlace ? src : g_arena->c.data;
  auto* rr = new std::int32_t[2]{r, c};
  add_bench(
      base, [=] { lib(src, &rr[0], &rr[1], dst); }, bytes);
  std::string plain;
  if (!inPlace) {
    plain = base + "/plain";
    add_bench(
        plain, [=] { ref(src, &rr[0], &rr[1], dst); }, bytes, true);
  }
  g_cases.push_back({routine, shape_name(r, c), inPlace ? "in place" : "", bytes, base, plain,
                     isMax ? read_bench(in) : memcpy_bench(out)});
}

void seq_case(std::int32_t obs, std::int32_t cats, bool inPlace) {
  const std::size_t n = std::size_t(obs) * cats * 8;
  const double bytes = 3.0 * n + 4.0 * obs;
  // Categories drawn evenly from 0 .. nCat - 1, in a range of y of the
  // case's own, so that cases of different shapes do not share it.
  static std::size_t used = 0;
  if (used + obs > g_arena->y.size()) used = 0;
  std::int32_t* yp = g_arena->y.data() + used;
  used += obs;
  std::uint64_t s = 7;
  for (std::int32_t i = 0; i < obs; ++i) {
    s = s * 6364136223846793005u + 1442695040888963407u;
    yp[i] = static_cast<std::int32_t>((s >> 33) % static_cast<std::uint64_t>(cats));
  }
  const std::string base = "yseqlogconstructor/" + shape_name(obs, cats) + (inPlace ? "/in-place" : "");
  auto* rr = new std::int32_t[2]{obs, cats};
  double* num = inPlace ? g_arena->e.data : g_arena->a.data;
  double* den = g_arena->b.data;
  double* res = inPlace ? num : g_arena->c.data;
  add_bench(
      base, [=] { yseqlogconstructor(num, den, &rr[0], &rr[1], yp, res); }, bytes);
  std::string plain;
  if (!inPlace) {
    plain = base + "/plain";
    add_bench(
        plain, [=] { nalt_ref::yseqlogconstructor(num, den, &rr[0], &rr[1], yp, res); }, bytes, true);
  }
  g_cases.push_back({"yseqlogconstructor", shape_name(obs, cats), inPlace ? "in place" : "", bytes, base,
                     plain, memcpy_bench(n)});
}

void lasso_case(std::int32_t groups, std::int32_t size, bool inPlace) {
  const std::size_t nb = std::size_t(groups) * size * 8, ng = std::size_t(groups) * 8;
  // beta and weights read; norms read and written (group mode) or written;
  // betaNew written.
  const double bytes = size == 1 ? 2.0 * nb + 2.0 * ng : 2.0 * nb + 3.0 * ng;
  const std::string shape = size == 1 ? std::to_string(groups) + " coefficients"
                                      : std::to_string(groups) + " groups of " + std::to_string(size);
  const std::string base = "lassoC/" + shape + (inPlace ? "/in-place" : "");
  auto* rr = new std::int32_t[2]{size, groups};
  double* beta = inPlace ? g_arena->e.data : g_arena->a.data;
  double* weights = g_arena->b.data;
  double* norms = g_arena->d.data;
  double* out = inPlace ? beta : g_arena->c.data;
  // lambda is handed back scaled in group mode, so each call starts afresh;
  // a small penalty keeps most groups non-zero.
  auto run = [=](auto fn) {
    return [=] {
      double lambda = 0.01;
      fn(beta, &lambda, weights, &rr[0], &rr[1], norms, out);
    };
  };
  std::fill(norms, norms + groups, 0.0);
  add_bench(base, run(lassoC), bytes);
  std::string plain;
  if (!inPlace) {
    plain = base + "/plain";
    add_bench(plain, run(nalt_ref::lassoC), bytes, true);
  }
  g_cases.push_back({"lassoC", shape, inPlace ? "in place" : "", bytes, base, plain, memcpy_bench(nb)});
}

// Limits of the machine that some routines meet before its memory does, as
// plain loops: a contiguous quotient stream with streaming stores (the
// simplest loop that moves yseqlogconstructor's bytes), and square roots
// with divisions on data in cache (the group step of lassoC).
struct Limit {
  std::string name, what;
  double units;  // bytes moved, or groups
  bool perUnit;  // report ns per unit rather than GB/s
};
std::vector<Limit> g_limits;

// Registers a limit loop moving `bytes` per call and its row in the limits
// table: GB/s, or with perUnit the time per one of `units`.
void add_limit(const std::string& name, const std::string& what, Fn fn, double bytes, double units,
               bool perUnit) {
  add_bench(name, std::move(fn), bytes);
  g_limits.push_back({name, what, units, perUnit});
}

void limit_benches() {
#if defined(__SSE2__)
  const std::size_t n = kBig / 8;
  add_limit(
      "limit/quotient", "c = a / b, contiguous, streamed stores, 256 MiB each",
      [n] {
        const double *a = g_arena->a.data, *b = g_arena->b.data;
        double* c = g_arena->c.data;
        for (std::size_t k = 0; k + 2 <= n; k += 2)
          _mm_stream_pd(c + k, _mm_div_pd(_mm_load_pd(a + k), _mm_load_pd(b + k)));
        _mm_sfence();
      },
      3.0 * kBig, 3.0 * kBig, false);
  const std::size_t groups = 4096;
  add_limit(
      "limit/roots", "1 - e / sqrt(a) per group, in cache",
      [groups] {
        const double* a = g_arena->a.data;
        double* c = g_arena->c.data;
        const __m128d e = _mm_set1_pd(0.01);
        for (std::size_t k = 0; k < groups; k += 2) {
          const __m128d d = _mm_sqrt_pd(_mm_load_pd(a + k));
          _mm_store_pd(c + k, _mm_sub_pd(_mm_set1_pd(1.0), _mm_div_pd(e, d)));
        }
      },
      16.0 * groups, static_cast<double>(groups), true);
  const std::size_t quotients = 400000;
  add_limit(
      "limit/divide", "c = a / b per element, 400000 in cache",
      [quotients] {
        const double *a = g_arena->a.data, *b = g_arena->b.data;
        double* c = g_arena->c.data;
        for (std::size_t k = 0; k + 2 <= quotients; k += 2)
          _mm_store_pd(c + k, _mm_div_pd(_mm_load_pd(a + k), _mm_load_pd(b + k)));
      },
      24.0 * quotients, static_cast<double>(quotients), true);
#endif
}

class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      const double s = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      const std::string name = r.run_name.function_name;
      auto it = g_best.find(name);
      if (it == g_best.end() || s < it->second) g_best[name] = s;
    }
  }
};

std::string fmt_time(double s) {
  char buf[32];
  if (s >= 1)
    std::snprintf(buf, sizeof buf, "%.2f s", s);
  else if (s >= 1e-3)
    std::snprintf(buf, sizeof buf, "%.2f ms", s * 1e3);
  else
    std::snprintf(buf, sizeof buf, "%.1f us", s * 1e6);
  return buf;
}

void print_table() {
  std::printf("\n| routine | shape | time | GB/s | baseline GB/s | ratio | plain | speed-up |\n");
  std::printf("|---|---|---:|---:|---:|---:|---:|---:|\n");
  for (const Case& c : g_cases) {
    const auto f = g_best.find(c.fast), b = g_best.find(c.baseline), p = g_best.find(c.plain);
    if (f == g_best.end() || b == g_best.end()) continue;
    const double gbs = c.bytes / f->second / 1e9;
    const double baseBytes = c.baseline.rfind("read/", 0) == 0 ? std::stod(c.baseline.substr(5))
                                                               : 2.0 * std::stod(c.baseline.substr(7));
    const double baseGbs = baseBytes / b->second / 1e9;
    std::string plain = "", speedup = "";
    if (p != g_best.end()) {
      plain = fmt_time(p->second);
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.1fx", p->second / f->second);
      speedup = buf;
    }
    const std::string shape = c.note.empty() ? c.shape : c.shape + " (" + c.note + ")";
    std::printf("| %s | %s | %s | %.1f | %.1f | %.2f | %s | %s |\n", c.routine.c_str(), shape.c_str(),
                fmt_time(f->second).c_str(), gbs, baseGbs, gbs / baseGbs, plain.c_str(), speedup.c_str());
  }
}

void print_limits() {
  if (g_limits.empty()) return;
  std::printf("\n| limit | loop | figure |\n|---|---|---:|\n");
  for (const Limit& l : g_limits) {
    const auto it = g_best.find(l.name);
    if (it == g_best.end()) continue;
    if (l.perUnit)
      std::printf("| %s | %s | %.2f ns each |\n", l.name.c_str(), l.what.c_str(), it->second / l.units * 1e9);
    else
      std::printf("| %s | %s | %.1f GB/s |\n", l.name.c_str(), l.what.c_str(), l.units / it->second / 1e9);
  }
}

// The size sweep.  A point's bytes are those that must move: every input
// and output byte once, except for yseqlogconstructor, where only the
// 64-byte lines of num and den that hold an element a row's category calls
// for count.
struct SweepPoint {
  std::string routine, param;
  std::size_t size;  // bytes of the input matrix
  double bytes;
  std::string nalt, loop, again, limit;
  double limitBytes;
  std::string roots;  // lassoC's groups: their square roots and divisions alone
};
std::vector<SweepPoint> g_sweep;

// Bytes of the lines of num and den that yseqlogconstructor must read.
double needed_lines(const std::int32_t* y, std::int64_t obs, std::int64_t cats) {
  double lines = 0;
  for (std::int64_t j = 0; j < cats; ++j)
    for (std::int64_t i0 = 0; i0 < obs; i0 += 8) {
      bool num = false, den = false;
      for (std::int64_t i = i0; i < std::min(obs, i0 + 8); ++i) {
        num = num || j < y[i];
        den = den || j <= y[i];
      }
      lines += num + den;
    }
  return 64 * lines;
}

// A point of the sweep is one benchmark that calls NALT, its limit, the
// loop, Eigen (and for lassoC's groups the roots alone) in turn, round after
// round, for kPointSeconds and at least kPointRounds rounds, each round on
// the next placement of the arrays (g_at).  So all of them see the machine
// in the same state: its memory bandwidth drifts by a fifth and more within
// seconds, and timed one after the other their ratios drifted with it.
//
// Before each call the matrix and the output are written afresh (copied
// from f and d), as R's .C copies its arguments, and the call alone is
// timed (see fresh_calls.h): each kind starts from the same caches,
// whatever ran before it.  Without that, near the size of the last-level
// cache, ordinary stores left the next kind lines of these arrays there
// and streaming ones left none; in the L1 and L2 caches a call found the
// lines the same call had just read.
//
// What ran just before leaves the caches warm for some calls and cold for
// others (measured: the same code 10% apart by its place alone), so each
// round takes the next of all the orders of the list, and over the rounds
// each one follows each of the others alike.  Rotating one list would not
// do that: it keeps every one's predecessor (with three, NALT always came
// after the loop, the loop after memcpy, which copies these arrays from
// their ends down).
//
// Inputs under kBatchBytes go in batches of kBatchBytes / size calls, a
// round's time their sum: a call on 64 KiB takes a few hundred
// nanoseconds, and the best of single calls stood at a few levels tens of
// nanoseconds apart.
//
// The loop runs twice a round, as "loop" and as "again", the second time
// compiled apart (peer_again): the same code at another address shows how
// far apart this machine puts two equal things, and so how much of a
// point's distance from the loop is its own.
//
// A kind's reading is its median round, what a call typically takes over
// the placements: its GB/s goes into the JSON output as "<kind>_gbps", and
// that of its best round as "<kind>_best_gbps".  The best round flatters
// the kinds whose time scatters, by up to a third at some points in cache.
constexpr double kPointSeconds = 1.0;
constexpr int kPointRounds = kPlacements;
constexpr std::size_t kBatchBytes = std::size_t{64} << 20;

// The peers' loops, and their second compilation.
struct Loops {
  decltype(&peer::maxRow) maxRow;
  decltype(&peer::rowCumsum) rowCumsum;
  decltype(&peer::rowCumprod) rowCumprod;
  decltype(&peer::yseqlogconstructor) yseqlogconstructor;
  decltype(&peer::lassoGroup) lassoGroup;
  decltype(&peer::lassoSoft) lassoSoft;
};
constexpr Loops kLoops = {peer::maxRow,     peer::rowCumsum, peer::rowCumprod, peer::yseqlogconstructor,
                          peer::lassoGroup, peer::lassoSoft};
constexpr Loops kAgain = {peer_again::maxRow,     peer_again::rowCumsum,
                          peer_again::rowCumprod, peer_again::yseqlogconstructor,
                          peer_again::lassoGroup, peer_again::lassoSoft};

// loopOf makes the point's call of a compilation of the loops; eigen is the
// same work written with Eigen.
void add_point(const std::string& routine, const std::string& param, std::size_t size, std::size_t out,
               double bytes, Fn nalt, const std::function<Fn(const Loops&)>& loopOf, Fn eigen, Fn limit,
               double limitBytes, Fn roots = nullptr) {
  const std::string base = "sweep/" + routine + "/" + param + "/" + std::to_string(size);
  const std::string rootsName = roots ? base + "/roots" : "";
  struct Kind {
    std::string name;
    Fn fn;
    double bytes;
  };
  // The roots are timed against the point's bytes, so that their GB/s is
  // the bound on NALT's.
  std::vector<Kind> kinds = {{"nalt", std::move(nalt), bytes},
                             {"limit", std::move(limit), limitBytes},
                             {"loop", loopOf(kLoops), bytes},
                             {"again", loopOf(kAgain), bytes},
                             {"eigen", std::move(eigen), bytes}};
  if (roots) kinds.push_back({"roots", std::move(roots), bytes});
  const int batch = static_cast<int>(std::max<std::size_t>(1, kBatchBytes / size));
  auto* b = benchmark::RegisterBenchmark(base.c_str(), [base, kinds, batch, size, out](benchmark::State& st) {
    using Clock = std::chrono::steady_clock;
    const double clock = fresh_calls::clock_seconds();
    std::vector<double> best(kinds.size(), HUGE_VAL);
    std::vector<std::vector<double>> rounds(kinds.size());
    std::vector<std::size_t> order(kinds.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (auto _ : st) {
      const auto start = Clock::now();
      for (int round = 0; round < kPointRounds ||
                          std::chrono::duration<double>(Clock::now() - start).count() < kPointSeconds;
           ++round, std::next_permutation(order.begin(), order.end())) {
        place(round % kPlacements);
        for (const std::size_t i : order) {
          const double seconds = fresh_calls::seconds(
                                     batch,
                                     [&] {
                                       std::memcpy(g_at.a, g_at.f, size);
                                       std::memcpy(g_at.c, g_at.d, out);
                                     },
                                     kinds[i].fn, clock) /
                                 batch;
          best[i] = std::min(best[i], seconds);
          rounds[i].push_back(seconds);
        }
      }
    }
    place(0);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      std::nth_element(rounds[i].begin(), rounds[i].begin() + rounds[i].size() / 2, rounds[i].end());
      const double median = rounds[i][rounds[i].size() / 2];
      st.counters[kinds[i].name + "_gbps"] = kinds[i].bytes / median / 1e9;
      st.counters[kinds[i].name + "_best_gbps"] = kinds[i].bytes / best[i] / 1e9;
      g_best[base + "/" + kinds[i].name] = median;
    }
  });
  b->Iterations(1)->Repetitions(1)->UseRealTime()->Unit(benchmark::kMillisecond);
  g_sweep.push_back({routine, param, size, bytes, base + "/nalt", base + "/loop", base + "/again",
                     base + "/limit", limitBytes, rootsName});
}

void sweep_benches() {
  for (std::size_t size = std::size_t{64} << 10; size <= kBig; size *= 4) {
    const std::int64_t n = static_cast<std::int64_t>(size / 8);
    using RowLoop = void (*Loops::*)(const double*, std::int64_t, std::int64_t, double*);
    struct RowRoutine {
      const char* name;
      RowFn lib;
      RowLoop loop;
      decltype(&eigen_peer::maxRow) eigen;
    } rows[] = {{"maxRow", maxRow, &Loops::maxRow, eigen_peer::maxRow},
                {"rowCumsum", rowCumsum, &Loops::rowCumsum, eigen_peer::rowCumsum},
                {"rowCumprod", rowCumprod, &Loops::rowCumprod, eigen_peer::rowCumprod}};
    // Tall matrices of 2 to 1024 columns, and wide ones of 2 and 8 rows.
    const std::pair<std::int32_t, bool> shapes[] = {{2, false},    {8, false}, {64, false},
                                                    {1024, false}, {2, true},  {8, true}};
    for (const RowRoutine& r : rows)
      for (const auto& [count, wide] : shapes) {
        const std::int32_t cols = wide ? static_cast<std::int32_t>(n / count) : count;
        auto* rc = new std::int32_t[2]{static_cast<std::int32_t>(n / cols), cols};
        const bool isMax = std::strcmp(r.name, "maxRow") == 0;
        const std::size_t out = isMax ? std::size_t(rc[0]) * 8 : size;
        Fn limit = isMax ? read_of(size) : memcpy_of(out);
        auto loop = [=](const Loops& l) -> Fn { return [=] { (l.*r.loop)(g_at.a, rc[0], rc[1], g_at.c); }; };
        add_point(
            r.name, std::to_string(count) + (wide ? " rows" : " columns"), size, out,
            static_cast<double>(size + out), [=] { r.lib(g_at.a, &rc[0], &rc[1], g_at.c); }, loop,
            [=] { r.eigen(g_at.a, rc[0], rc[1], g_at.c); }, std::move(limit),
            isMax ? static_cast<double>(size) : 2.0 * out);
      }
    for (std::int32_t cats : {2, 4, 8, 16}) {
      auto* rc = new std::int32_t[2]{static_cast<std::int32_t>(n / cats), cats};
      // Each point has categories of its own, drawn when it first runs.
      auto* y = new std::vector<std::int32_t>(static_cast<std::size_t>(rc[0]));
      std::uint64_t s = 7;
      for (std::int32_t& v : *y) {
        s = s * 6364136223846793005u + 1442695040888963407u;
        v = static_cast<std::int32_t>((s >> 33) % static_cast<std::uint64_t>(cats));
      }
      const std::int32_t* yp = y->data();
      const double* yd = (new std::vector<double>(y->begin(), y->end()))->data();
      const double bytes = static_cast<double>(size) + 4.0 * rc[0] + needed_lines(yp, rc[0], cats);
      auto loop = [=](const Loops& l) -> Fn {
        return [=] { l.yseqlogconstructor(g_at.a, g_at.b, rc[0], rc[1], yp, g_at.c); };
      };
      add_point(
          "yseqlogconstructor", std::to_string(cats) + " categories", size, size, bytes,
          [=] { yseqlogconstructor(g_at.a, g_at.b, &rc[0], &rc[1], yp, g_at.c); }, loop,
          [=] { eigen_peer::yseqlogconstructor(g_at.a, g_at.b, rc[0], rc[1], yd, g_at.c); }, memcpy_of(size),
          2.0 * size);
    }
    for (std::int32_t groupSize : {1, 2, 3, 4, 8}) {
      auto* rc = new std::int32_t[2]{groupSize, static_cast<std::int32_t>(n / groupSize)};
      const std::size_t nb = std::size_t(rc[1]) * groupSize * 8, ng = std::size_t(rc[1]) * 8;
      const double bytes = groupSize == 1 ? 2.0 * nb + 2.0 * ng : 2.0 * nb + 3.0 * ng;
      const double scaled = 0.01 * std::sqrt(static_cast<double>(groupSize));
      auto loop = [=](const Loops& l) -> Fn {
        return [=] {
          if (groupSize == 1)
            l.lassoSoft(g_at.a, 0.01, g_at.b, rc[1], g_at.d, g_at.c);
          else
            l.lassoGroup(g_at.a, scaled, g_at.b, groupSize, rc[1], g_at.d, g_at.c, g_at.e);
        };
      };
      add_point(
          "lassoC", groupSize == 1 ? "single coefficients" : "groups of " + std::to_string(groupSize), size,
          nb, bytes,
          [=] {
            double lambda = 0.01;
            lassoC(g_at.a, &lambda, g_at.b, &rc[0], &rc[1], g_at.d, g_at.c);
          },
          loop,
          [=] {
            if (groupSize == 1)
              eigen_peer::lassoSoft(g_at.a, 0.01, g_at.b, rc[1], g_at.d, g_at.c);
            else
              eigen_peer::lassoGroup(g_at.a, scaled, g_at.b, groupSize, rc[1], g_at.d, g_at.c, g_at.e);
          },
          memcpy_of(nb), 2.0 * nb,
          groupSize == 1 ? Fn{} : Fn{[=] { peer::roots(g_at.a, 0.01, rc[1], g_at.e); }});
    }
  }
}

// The sweep's table, then per routine its worst point against the loop,
// against the limit (at 256 MiB, and in cache: 1 MiB and below), and in
// cache against the square roots and divisions alone (lassoC's groups),
// and how far the loop's second run fell from its first, both ways.
void print_sweep() {
  if (g_sweep.empty()) return;
  std::printf(
      "\n| routine | shape | input | NALT GB/s | loop GB/s | limit GB/s | vs loop | vs limit | vs roots "
      "| loop again vs loop |\n");
  std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  struct Worst {
    double loop = 1e9, big = 1e9, cache = 1e9, roots = 1e9, againLow = 1e9, againHigh = 0;
    std::string loopAt, bigAt, cacheAt, rootsAt;
  };
  auto ratio = [](double v) {
    char buf[16] = "-";
    if (v < 1e9) std::snprintf(buf, sizeof buf, "%.2f", v);
    return std::string(buf);
  };
  std::map<std::string, Worst> worst;
  std::vector<std::string> order;
  for (const SweepPoint& p : g_sweep) {
    const auto f = g_best.find(p.nalt), l = g_best.find(p.loop), a = g_best.find(p.again),
               m = g_best.find(p.limit);
    if (f == g_best.end() || l == g_best.end() || a == g_best.end() || m == g_best.end()) continue;
    const double gbs = p.bytes / f->second / 1e9, loop = p.bytes / l->second / 1e9,
                 limit = p.limitBytes / m->second / 1e9, again = l->second / a->second;
    const std::string size = p.size >= (std::size_t{1} << 20) ? std::to_string(p.size >> 20) + " MiB"
                                                              : std::to_string(p.size >> 10) + " KiB";
    // NALT's time against that of the square roots and divisions alone.
    const auto r = p.roots.empty() ? g_best.end() : g_best.find(p.roots);
    const double roots = r == g_best.end() ? 1e9 : r->second / f->second;
    std::printf("| %s | %s | %s | %.1f | %.1f | %.1f | %.2f | %.2f | %s | %.2f |\n", p.routine.c_str(),
                p.param.c_str(), size.c_str(), gbs, loop, limit, gbs / loop, gbs / limit,
                ratio(roots).c_str(), again);
    if (!worst.count(p.routine)) order.push_back(p.routine);
    Worst& w = worst[p.routine];
    const std::string at = p.param + ", " + size;
    if (gbs / loop < w.loop) w.loop = gbs / loop, w.loopAt = at;
    if (p.size == kBig && gbs / limit < w.big) w.big = gbs / limit, w.bigAt = at;
    if (p.size <= (std::size_t{1} << 20) && gbs / limit < w.cache) w.cache = gbs / limit, w.cacheAt = at;
    if (p.size <= (std::size_t{1} << 20) && roots < w.roots) w.roots = roots, w.rootsAt = at;
    w.againLow = std::min(w.againLow, again);
    w.againHigh = std::max(w.againHigh, again);
  }
  std::printf(
      "\n| routine | worst vs loop | at | worst vs limit, 256 MiB | at | worst vs limit, in cache | at "
      "| worst vs roots, in cache | at | loop again vs loop |\n");
  std::printf("|---|---:|---|---:|---|---:|---|---:|---|---|\n");
  for (const std::string& r : order) {
    const Worst& w = worst[r];
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %.2f to %.2f |\n", r.c_str(),
                ratio(w.loop).c_str(), w.loopAt.c_str(), ratio(w.big).c_str(), w.bigAt.c_str(),
                ratio(w.cache).c_str(), w.cacheAt.c_str(), ratio(w.roots).c_str(), w.rootsAt.c_str(),
                w.againLow, w.againHigh);
  }
}

void register_all(bool quick) {
  struct RowRoutine {
    const char* name;
    RowFn lib, ref;
  } rowRoutines[] = {{"maxRow", maxRow, nalt_ref::maxRow},
                     {"rowCumsum", rowCumsum, nalt_ref::rowCumsum},
                     {"rowCumprod", rowCumprod, nalt_ref::rowCumprod}};
  if (!quick) {
    const std::pair<std::int32_t, std::int32_t> big[] = {
        {4096, 8192}, {104857, 320}, {4194304, 8}, {16777216, 2}, {8, 4194304}, {2, 16777216}, {33, 1016800}};
    for (const RowRoutine& r : rowRoutines)
      for (auto [rows, cols] : big) row_case(r.name, r.lib, r.ref, rows, cols, false);
    row_case("rowCumsum", rowCumsum, nalt_ref::rowCumsum, 4096, 8192, true);
    row_case("rowCumsum", rowCumsum, nalt_ref::rowCumsum, 16777216, 2, true);
    row_case("maxRow", maxRow, nalt_ref::maxRow, 4096, 8192, true);
    for (auto [obs, cats] : {std::pair{104857, 320}, {4194304, 8}, {16777216, 2}}) seq_case(obs, cats, false);
    seq_case(4194304, 8, true);
    for (auto [groups, size] : {std::pair{8388608, 4}, {4194304, 8}, {16777216, 2}})
      lasso_case(groups, size, false);
    lasso_case(4194304, 8, true);
    lasso_case(33554432, 1, false);
  }
  for (const RowRoutine& r : rowRoutines)
    for (auto [rows, cols] : {std::pair{256, 64}, {5000, 5}})
      row_case(r.name, r.lib, r.ref, rows, cols, false);
  seq_case(100000, 4, false);
  for (auto [groups, size] : {std::pair{2000, 3}, {200, 8}}) lasso_case(groups, size, false);
  lasso_case(20000, 1, false);
  if (!quick) limit_benches();
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false, sweep = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0)
      quick = true;
    else if (std::strcmp(argv[i], "--sweep") == 0)
      sweep = true;
    else
      args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  Arena arena;
  g_arena = &arena;
  place(0);
  if (sweep)
    sweep_benches();
  else
    register_all(quick);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  print_table();
  print_limits();
  print_sweep();
  benchmark::Shutdown();
  return 0;
}
