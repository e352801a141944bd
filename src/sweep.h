// How the kernels walk memory: the store policies, the vector sweep over a
// contiguous run, and the blocked traversal of a column-major matrix.
//
// A row's result depends on its columns in order, but consecutive positions
// of a column-major matrix belong to different rows.  So the rows are taken
// in blocks: each column of a block is a contiguous run, swept a vector at a
// time (each lane a different row), while the block's running values wait
// in a small stack array.  Every byte of the matrix is read once, in runs of
// up to kBlockRows doubles, and each row still sees its own columns in
// ascending order, so the arithmetic is exactly that of a row-by-row loop.
// With fewer rows than a block the whole matrix is one contiguous run; with
// few rows (see with_narrow_rows()) the running values stay in registers.
#ifndef NALT_SWEEP_H
#define NALT_SWEEP_H

#include <type_traits>
#include <utility>

#include "path_trace.h"
#include "simd.h"

namespace nalt {
namespace NALT_TARGET {
NALT_TARGET_BEGIN
namespace simd {

constexpr index_t kLine = kLineBytes / index_t{sizeof(double)};  // doubles per cache line

// Ordinary stores: the results stay in cache for the caller to read.  The
// inputs are taken to be in cache too, so sweeps issue no prefetches.
struct Cached {
  static constexpr bool kStreams = false;
  static constexpr bool kPrefetches = false;
  static constexpr bool kLongRuns = false;    // see sweep()
  static constexpr bool kLoadsAhead = false;  // see sweep()
  static NALT_INLINE void put(double* p, double x) { *p = x; }
  static NALT_INLINE void put(double* p, vd v) { store(p, v); }
  static NALT_INLINE void finish() {}
};

// Ordinary stores, inputs from memory: sweeps prefetch (see sweep()).
struct CachedFromMemory : Cached {
  static constexpr bool kPrefetches = true;
};

// Ordinary stores, inputs from the last-level cache: sweeps load a double of
// the run `ahead` per line they read (see sweep()).
struct CachedLoadingAhead : Cached {
  static constexpr bool kLoadsAhead = true;
};

// Non-temporal stores for outputs that do not fit in the cache with their
// inputs (see streams()): the lines go to memory without first being read
// in.  Vector stores need an address that is a multiple of the vector
// size; a run whose output is not aligned so goes in 16-byte pieces where
// it is 16-byte aligned, else one double at a time (movnti).  The sweep
// stays aligned to the inputs, which keeps the running values of an odd
// row count aligned.  Which put applies is decided once per run, see
// with_puts(), not per store.
struct Streamed {
  static constexpr bool kStreams = true;
  static constexpr bool kPrefetches = true;
  static constexpr bool kLongRuns = false;    // see sweep()
  static constexpr bool kLoadsAhead = false;  // see sweep()
  static NALT_INLINE void put(double* p, double x) {
#if defined(__SSE2__) && defined(__x86_64__)
    _mm_stream_si64(reinterpret_cast<long long*>(p), __builtin_bit_cast(long long, x));
#elif defined(__SSE2__)
    // 32-bit x86 streams a double as its two 32-bit halves.
    const auto bits = __builtin_bit_cast(unsigned long long, x);
    _mm_stream_si32(reinterpret_cast<int*>(p), static_cast<int>(bits));
    _mm_stream_si32(reinterpret_cast<int*>(p) + 1, static_cast<int>(bits >> 32));
#else
    *p = x;
#endif
  }
  // Orders the weakly ordered stores before anything after the call.
  static NALT_INLINE void finish() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
  }
};

// Streamed stores to a run whose output is vector-aligned.
struct StreamedAligned : Streamed {
  using Streamed::put;
  static NALT_INLINE void put(double* p, vd v) { stream(p, v); }
};

// Streamed stores to a run whose output is not: a double at a time.
struct StreamedUnaligned : Streamed {
  using Streamed::put;
  static NALT_INLINE void put(double* p, vd v) {
    alignas(sizeof(vd)) double lanes[kLanes];
    store(lanes, v);
    for (index_t l = 0; l < kLanes; ++l) put(p + l, lanes[l]);
  }
};

// Streamed stores to a run whose output is 16-byte aligned but not
// vector-aligned (AVX, AVX-512): each vector as its 16-byte pieces.
struct StreamedHalves : Streamed {
  using Streamed::put;
  static NALT_INLINE void put(double* p, vd v) {
#if defined(NALT_TARGET_AVX512)
    const __m256d low = _mm512_maskz_extractf64x4_pd(0xf, v, 0);
    const __m256d high = _mm512_maskz_extractf64x4_pd(0xf, v, 1);
    _mm_stream_pd(p, _mm256_castpd256_pd128(low));
    _mm_stream_pd(p + 2, _mm256_extractf128_pd(low, 1));
    _mm_stream_pd(p + 4, _mm256_castpd256_pd128(high));
    _mm_stream_pd(p + 6, _mm256_extractf128_pd(high, 1));
#elif defined(NALT_TARGET_AVX2)
    _mm_stream_pd(p, _mm256_castpd256_pd128(v));
    _mm_stream_pd(p + 2, _mm256_extractf128_pd(v, 1));
#else
    stream(p, v);
#endif
  }
};

// Streamed stores to a run whose output lies 8 bytes past a multiple of 16
// (AVX, AVX-512): each vector as its first and last doubles and the
// 16-byte pieces between them.  Every other column of an odd row count
// lies so.
struct StreamedShifted : Streamed {
  using Streamed::put;
  static NALT_INLINE void put(double* p, vd v) {
#if defined(NALT_TARGET_AVX512)
    // Lanes 1 to 7, then lane 0.
    const __m512i bits = _mm512_castpd_si512(v);
    const __m512d w = _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(0xff, bits, bits, 1));
    const __m256d low = _mm512_maskz_extractf64x4_pd(0xf, w, 0);
    const __m256d high = _mm512_maskz_extractf64x4_pd(0xf, w, 1);
    put(p, _mm512_cvtsd_f64(v));
    _mm_stream_pd(p + 1, _mm256_castpd256_pd128(low));
    _mm_stream_pd(p + 3, _mm256_extractf128_pd(low, 1));
    _mm_stream_pd(p + 5, _mm256_castpd256_pd128(high));
    put(p + 7, _mm_cvtsd_f64(_mm256_extractf128_pd(high, 1)));
#elif defined(NALT_TARGET_AVX2)
    const __m128d low = _mm256_castpd256_pd128(v), high = _mm256_extractf128_pd(v, 1);
    put(p, _mm_cvtsd_f64(low));
    _mm_stream_pd(p + 1, _mm_shuffle_pd(low, high, 1));
    put(p + 3, _mm_cvtsd_f64(_mm_unpackhi_pd(high, high)));
#else
    StreamedUnaligned::put(p, v);
#endif
  }
};

// The alignment StreamedAligned or StreamedHalves needs of a run's output.
constexpr std::uintptr_t kStreamAlign = sizeof(vd) < 16 ? sizeof(vd) : 16;

// The address bits that any of p has set: their common alignment is that
// of the lowest.
template <class... P>
NALT_INLINE std::uintptr_t address_bits(const P*... p) {
  return (reinterpret_cast<std::uintptr_t>(p) | ...);
}

// Calls f with the policy whose put() writes a run with store policy
// Store whose outputs' address bits (and strides) are `bits`.
template <class Store, class F>
NALT_INLINE void with_puts(std::uintptr_t bits, F&& f) {
  if constexpr (Store::kStreams) {
    if (bits % sizeof(vd) == 0)
      f(StreamedAligned{});
    else if (bits % kStreamAlign == 0)
      f(StreamedHalves{});
    else
      f(StreamedUnaligned{});
  } else {
    f(Store{});
  }
}

// As with_puts(), for a run at out, or runs whose outputs all lie at out's
// alignment modulo 16: one 8 bytes past a multiple of 16 is streamed by
// StreamedShifted rather than a double at a time.
template <class Store, class F>
NALT_INLINE void with_run_puts(const double* out, F&& f) {
  if constexpr (Store::kStreams && sizeof(vd) > 16)
    if (address_bits(out) % 16 == 8) return f(StreamedShifted{});
  with_puts<Store>(address_bits(out), f);
}

// Whether a group of columns `stride` bytes apart can stream its stores
// with the policies of with_column_puts(): its columns either all at one
// vector alignment, or, with vectors wider than 16 bytes, at most two
// alignments modulo 16, for the even-numbered and the odd-numbered columns.
inline bool columns_stream_alike(std::uintptr_t stride) {
  return stride % (sizeof(vd) > 16 ? sizeof(double) : sizeof(vd)) == 0;
}

// As with_run_puts(), for C columns `stride` bytes apart whose outputs
// start at o: calls f(put, oddPut), oddPut being the policy of the
// odd-numbered columns.  Columns a multiple of the vector size apart all
// take o's; otherwise, where o holds whole doubles, each takes
// StreamedHalves or StreamedShifted by its own place modulo 16, which
// every other column changes under an odd row count.  The stride must pass
// columns_stream_alike().
template <class Store, index_t C, class F>
NALT_INLINE void with_column_puts(const double* o, std::uintptr_t stride, F&& f) {
  if constexpr (Store::kStreams && sizeof(vd) > 16 && C > 1) {
    if (stride % sizeof(vd) != 0 && address_bits(o) % sizeof(double) == 0) {
      auto by_place = [](std::uintptr_t at, auto&& g) {
        if (at % 16 == 8)
          g(StreamedShifted{});
        else
          g(StreamedHalves{});
      };
      return by_place(address_bits(o), [&](auto put) {
        by_place(address_bits(o) + stride, [&](auto oddPut) { f(put, oddPut); });
      });
    }
  }
  with_run_puts<Store>(o, [&](auto put) { f(put, put); });
}

// For a sweep that writes only to the stack in a call with store policy
// Store: ordinary stores, prefetching as Store does.
template <class Store>
using Reads = std::conditional_t<Store::kPrefetches, CachedFromMemory, Cached>;

NALT_INLINE void prefetch(const double* p) { __builtin_prefetch(p, 0, 2); }

// A load whose value is not used, which the compiler must still issue.
NALT_INLINE void load_only(const volatile double* p) {
  const double seen = *p;
  static_cast<void>(seen);
}

// Runs step(Vec{}, k) over the positions [0, n) of a run a vector at a
// time, and step(One{}, k) over the last few.
//
// A blocked traversal reads many runs, one per column, and the hardware
// prefetcher starts afresh on each and misses its first lines.  So when the
// inputs come from memory (Store::kPrefetches) and the runs are shorter
// than kShortRunRows, the sweep also prefetches, a line per line it reads,
// the runs `ahead` that the traversal reads next (each at least n long).
// Longer runs the hardware prefetcher follows on its own, and prefetching
// them too costs, except where a pass takes a single column (one run
// ahead).  A traversal whose long runs gain from it sweeps with
// LongRuns<Store>.  In cache the prefetches would only take issue slots.
//
// Under CachedLoadingAhead the sweep instead loads one double of each run
// `ahead` per line, at the line's position: a load, not a prefetch (see
// cum_storage_order()).  Every position loaded, up to n - kLine of each
// run, must lie in the caller's arrays.

template <class Store>
struct LongRuns : Store {
  static constexpr bool kLongRuns = true;
};

//
// Down, the run is taken from its end: the vectors from n - kLanes down,
// then the first n % kLanes positions (see loads_clear_of_stores()).
//
// Repeatable, for a step that gives the same result when taken again at a
// position (as maxima do), the way up takes the last n % kLanes positions
// in the vector that ends the run, over positions already taken, rather
// than one at a time.  That vector need not be aligned, so the step's
// stores must be ordinary ones.
template <class Store, bool Down = false, bool Repeatable = false, class Step, class... Ahead>
NALT_INLINE void sweep(index_t n, Step&& step, const Ahead*... ahead) {
  const bool prefetching =
      Store::kPrefetches && (n < kShortRunRows || Store::kLongRuns || sizeof...(ahead) == 1);
  static_assert(!(Down && Store::kLoadsAhead), "the way down does not load ahead");
  if constexpr (Down) {
    index_t k = n;
    for (; k >= kLine; k -= kLine) {
      if (prefetching) (prefetch(ahead + (k - kLine)), ...);
      for (index_t v = kLanes; v <= kLine; v += kLanes) step(Vec{}, k - v);
    }
    for (; k >= kLanes; k -= kLanes) step(Vec{}, k - kLanes);
    for (; k > 0; --k) step(One{}, k - 1);
  } else {
    index_t k = 0;
    for (; k + kLine <= n; k += kLine) {
      if (prefetching) (prefetch(ahead + k), ...);
      if constexpr (Store::kLoadsAhead) (load_only(ahead + k), ...);
      for (index_t v = 0; v < kLine; v += kLanes) step(Vec{}, k + v);
    }
    for (; k + kLanes <= n; k += kLanes) step(Vec{}, k);
    if (Repeatable && k < n && k > 0) return step(Vec{}, n - kLanes);
    for (; k < n; ++k) step(One{}, k);
  }
}

// As sweep() with ordinary stores, for a step that stores to the run at
// `out`: the positions before out + k is vector-aligned go one at a time
// first, so that the vectors after them store aligned (a store across two
// lines costs two).  The runs `ahead` move with the positions.
template <class Store, class Step, class... Ahead>
NALT_INLINE void sweep_aligned(const double* out, index_t n, Step&& step, const Ahead*... ahead) {
  constexpr auto kVectorBytes = static_cast<std::uintptr_t>(sizeof(vd));
  const auto lead = static_cast<index_t>(
      (kVectorBytes - reinterpret_cast<std::uintptr_t>(out) % kVectorBytes) % kVectorBytes / sizeof(double));
  if (lead == 0) return sweep<Store>(n, step, ahead...);
  const index_t head = lead < n ? lead : n;
  for (index_t k = 0; k < head; ++k) step(One{}, k);
  sweep<Store>(
      n - head, [&](auto lanes, index_t k) { step(lanes, head + k); }, (ahead + head)...);
}

// As sweep(), for long runs under a step with much work per byte: where
// the inputs come from memory, the runs `in` are also prefetched
// kPrefetchAheadLines ahead of the position, up to the end of the run.  The
// hardware prefetcher follows such runs as well, but not far enough ahead
// of a long step, whose loads the out-of-order window then holds fewer of.
constexpr index_t kAhead = kPrefetchAheadLines * kLine;

template <class Store, class Step, class... In>
NALT_INLINE void sweep_ahead(index_t n, Step&& step, const In*... in) {
  index_t k = 0;
  if constexpr (Store::kPrefetches)
    for (; k + kAhead + kLine <= n; k += kLine) {
      (prefetch(in + k + kAhead), ...);
      for (index_t v = 0; v < kLine; v += kLanes) step(Vec{}, k + v);
    }
  const index_t done = k;
  sweep<Cached>(n - done, [&](auto lanes, index_t i) { step(lanes, done + i); });
}

// In a blocked traversal of an nRow x nCol matrix at base, the run read
// after the rows [r0, r0 + n) of column j: the same rows of the next
// column, else the first column of the next block; the current run when
// that one is shorter (the last block), which makes its prefetch a no-op.
NALT_INLINE const double* next_run(const double* base, index_t nRow, index_t nCol, index_t r0, index_t n,
                                   index_t j, index_t jFirst) {
  if (j + 1 < nCol) return base + (r0 + (j + 1) * nRow);
  if (r0 + 2 * n <= nRow) return base + (r0 + n + jFirst * nRow);
  return base + (r0 + j * nRow);
}

// The runs read after columns [j, j + C) of the rows [r0, r0 + n), for
// prefetching: those of the next C columns, or where the traversal goes
// after the last (see next_run), as arguments to f.
template <index_t C, class F, std::size_t... c>
NALT_INLINE void with_runs_after(const double* base, index_t nRow, index_t nCol, index_t r0, index_t n,
                                 index_t j, F&& f, std::index_sequence<c...>) {
  f(next_run(base, nRow, nCol, r0, n, j + C - 1 + static_cast<index_t>(c), static_cast<index_t>(c))...);
}
template <index_t C, class F>
NALT_INLINE void with_runs_after(const double* base, index_t nRow, index_t nCol, index_t r0, index_t n,
                                 index_t j, F&& f) {
  static_assert(C >= 1, "a pass reads a column at least");
  with_runs_after<C>(base, nRow, nCol, r0, n, j, f, std::make_index_sequence<C>{});
}

constexpr std::uintptr_t kApart = kLoadsApartBytes;
constexpr std::uintptr_t kAliasMask = kAliasBytes - 1;

// Whether a sweep that reads `columns` adjacent columns of `in` at a
// position and then writes the same columns of `out` there keeps its loads
// clear of its stores: may write with streaming stores, with the default
// `apart`.  A load that agrees in the low 12 address bits with an earlier
// store still in flight waits for it, and a streamed store takes long to
// leave (so does an ordinary one whose value waits for a division).
// Within a position the loads come first, so the danger is a store to
// column c at row k and a later load from column c' at row k + d, d up to
// `apart` bytes; such a sweep runs at a twentieth of its speed.  Swapping
// in and out asks the same of a sweep that goes down.
inline bool loads_clear_of_stores(const double* in, const double* out, index_t nRow, index_t columns,
                                  std::uintptr_t apart = kApart) {
  const auto gap = reinterpret_cast<std::uintptr_t>(out) - reinterpret_cast<std::uintptr_t>(in);
  const auto stride = static_cast<std::uintptr_t>(nRow) * sizeof(double);
  for (index_t c = 1 - columns; c < columns; ++c) {
    const auto alias = (gap + static_cast<std::uintptr_t>(c) * stride) & kAliasMask;
    if (alias != 0 && alias <= apart) return false;
  }
  return true;
}

// Whether an address `offset` bytes past another lies within `apart` bytes
// of it modulo kAliasBytes, the span over which the L1 cache's set index
// repeats: by default a line, so whether the two fall into one set.
NALT_INLINE bool near_modulo_page(std::uintptr_t offset, std::uintptr_t apart = kLine * sizeof(double)) {
  const auto set = offset & kAliasMask;
  return set < apart || set > kAliasMask + 1 - apart;
}

// Whether a column group may write with streaming stores, given where an
// input and the output lie and the column stride: its loads must be clear
// of its stores (above), and its columns must lie at least kApart bytes
// apart modulo kAliasBytes, else they fall into the same sets of the L1
// cache and the group's loads and prefetches evict each other.  The stride
// must also let the group's columns stream alike (see
// columns_stream_alike()).
inline bool group_may_stream(const double* in, const double* out, index_t nRow) {
  const auto stride = static_cast<std::uintptr_t>(nRow) * sizeof(double);
  if (!columns_stream_alike(stride) || !loads_clear_of_stores(in, out, nRow, kColumnGroup)) return false;
  for (index_t c = 1; c < kColumnGroup; ++c)
    if (near_modulo_page(static_cast<std::uintptr_t>(c) * stride, kApart)) return false;
  return true;
}

// Whether a pair of columns may write with streaming stores where a group
// of four may not: its loads clear of its stores, and a stride that lets
// both stream alike.  A pair and its prefetches take only four lines of an
// L1 set even when its columns fall into the same sets, so their distance
// modulo 4 KiB does not matter.
inline bool pair_may_stream(const double* in, const double* out, index_t nRow) {
  const auto stride = static_cast<std::uintptr_t>(nRow) * sizeof(double);
  return columns_stream_alike(stride) && loads_clear_of_stores(in, out, nRow, 2);
}

// Where the running values of a blocked traversal go.  A load that agrees
// in the low 12 address bits with a streamed store up to kApart bytes
// before it waits for that store, so running values just below the
// outputs, modulo 4 KiB, would be loaded at a tenth of the speed, by where
// the stack happens to lie.
// Each pass's columns share the first column's place modulo 4 KiB when the
// stride is a multiple of 4 KiB, and the blocks' starts move by 0 or 2 KiB;
// so of four places 1 KiB apart in `area` (kRunningArea doubles) at least
// two keep clear of the outputs of the first two blocks, and the first of
// them is taken.
constexpr index_t kPlaceStep = 1024 / sizeof(double);
constexpr index_t kRunningArea = kBlockRows + 3 * kPlaceStep;
// Rows of which every block size is a multiple: 2 KiB of a column.
constexpr index_t kBlockStepRows = 2048 / sizeof(double);
static_assert(kBlockRows % kBlockStepRows == 0, "blocks start 0 or 2 KiB apart modulo 4 KiB");

inline double* place_running(double* area, const double* out, index_t perBlock) {
  for (index_t place = 0; place < 4; ++place) {
    double* acc = area + place * kPlaceStep;
    bool clear = true;
    for (index_t b = 0; b < 2; ++b) {
      const auto start =
          reinterpret_cast<std::uintptr_t>(out) + static_cast<std::uintptr_t>(b * perBlock) * sizeof(double);
      const auto below = (start - reinterpret_cast<std::uintptr_t>(acc)) & kAliasMask;
      clear = clear && (below == 0 || below > kApart);
    }
    if (clear) return acc;
  }
  return area;
}

// Whether an output of this many bytes surely stays in the cache, whatever
// the cache's size.  A comparison only, with no call for the size (see
// streams()), so that a short call's entry needs no frame.
inline bool never_streams(index_t bytes) {
#if defined(NALT_ALWAYS_STREAM)  // a test build: every output takes the streaming path
  return bytes <= 0;
#else
  return bytes < kNeverStreamBelowBytes;
#endif
}

// Whether a call that reads `in` bytes and writes `out` bytes should write
// past the cache: when the two together are at least the size of the
// last-level cache, they could not stay there together, and each output
// line written through the cache would be read first and evict input.
inline bool streams([[maybe_unused]] index_t in, index_t out) {
#if defined(NALT_ALWAYS_STREAM)
  return !never_streams(out);
#else
  return !never_streams(out) && in + out >= last_level_cache_bytes();
#endif
}

// Calls f with the store policy for a call that reads `in` bytes and
// writes `out` bytes: Streamed where streams() says (then fenced afterwards),
// else CachedFromMemory for inputs of kInCacheBelowBytes or more, else
// Cached.  An output written over an input (`overwrites`) is never
// streamed: its lines are read anyway, and ordinary stores to them cost no
// more traffic.
template <class F>
NALT_INLINE void with_stores(index_t in, index_t out, bool overwrites, F&& f) {
  if (!overwrites && streams(in, out)) {
    NALT_TOOK("store policy", "Streamed");
    f(Streamed{});
    Streamed::finish();
  } else if (in >= kInCacheBelowBytes) {
    NALT_TOOK("store policy", "CachedFromMemory");
    f(CachedFromMemory{});
  } else {
    NALT_TOOK("store policy", "Cached");
    f(Cached{});
  }
}

// Calls f(std::integral_constant<int, N>{}) if n == N for some N in
// Min..Max, and returns whether it did.
template <int Min, class F, int... N>
NALT_INLINE bool with_constant(index_t n, F&& f, std::integer_sequence<int, N...>) {
  return ((n == N + Min ? (f(std::integral_constant<int, N + Min>{}), true) : false) || ...);
}
template <int Max, int Min = 1, class F>
NALT_INLINE bool with_constant(index_t n, F&& f) {
  return with_constant<Min>(n, f, std::make_integer_sequence<int, Max - Min + 1>{});
}

// Row counts whose running values all stay in registers while the matrix,
// one contiguous run, is walked in storage order: up to kNarrowRows rows,
// and multiples of the vector width up to kNarrowVectors vectors.  The
// running values then never go through memory, where each column would
// load back what the column before it stored.

// Whether nRow (at least 1) is such a count.
NALT_INLINE bool narrow_rows(index_t nRow) {
  return nRow <= kNarrowRows || (nRow % kLanes == 0 && nRow <= kNarrowVectors * kLanes);
}

// Calls f(std::integral_constant<int, R>{}) if nRow is such a count R, and
// returns whether it did.
template <class F>
NALT_INLINE bool with_narrow_rows(index_t nRow, F&& f) {
  if (with_constant<kNarrowRows>(nRow, f)) return true;
  return nRow % kLanes == 0 && with_constant<kNarrowVectors>(nRow / kLanes, [&](auto vectors) {
           constexpr int kRows = decltype(vectors)::value * static_cast<int>(kLanes);
           f(std::integral_constant<int, kRows>{});
         });
}

// A block of rows whose running values stay in registers: n rows, kLanes
// to kRegisterRows of them, in V = ceil(n / kLanes) vectors.  Vector v
// starts at row v * kLanes, except the last, which ends at row n, over rows
// the vector before it covers (or, where a caller allows it, n below
// kLanes, over rows before the block).  A walk that loads every vector of a
// column before it stores any computes such shared rows alike in both.
constexpr int kRegisterVectors = kNarrowVectors;
constexpr index_t kRegisterRows = kRegisterVectors * kLanes;

template <int V>
NALT_INLINE index_t vector_at(int v, index_t n) {
  return v + 1 < V ? v * kLanes : n - kLanes;
}

// Calls f(std::integral_constant<int, V>{}) for the V vectors of n rows
// (1 <= n <= kRegisterRows).
template <class F>
NALT_INLINE void with_register_vectors(index_t n, F&& f) {
  with_constant<kRegisterVectors>((n + kLanes - 1) / kLanes, f);
}

}  // namespace simd
NALT_TARGET_END
}  // namespace NALT_TARGET
}  // namespace nalt

#endif
