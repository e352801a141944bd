#include <math.h>

#include <algorithm>
#include <iterator>
#include <tuple>
#include <type_traits>
#include <utility>

#include "sweep.h"

namespace nalt {
namespace NALT_TARGET {
NALT_TARGET_BEGIN
namespace {

using namespace simd;

// Square roots with the math library's domain error: the vector square
// root is the IEEE one, and lanes with a negative argument are taken again
// by sqrt() itself, which reports EDOM.
NALT_INLINE double root(double a) { return sqrt(a); }
NALT_INLINE vd root(vd v) {
  const vd r = sqrt_lanes(v);
  if (__builtin_expect(negative_lanes(v) == 0, 1)) return r;
  alignas(sizeof(vd)) double lanes[kLanes];
  store(lanes, v);
  for (index_t l = 0; l < kLanes; ++l) lanes[l] = sqrt(lanes[l]);
  return load(Vec{}, lanes);
}

// Finishes groups from their sums of squares: stores each group's norm
// d = sqrt(sum) at `norm` and returns its factor 1 - e / d, e = lambda times
// its weight, with whether d > e.
template <class Lanes, class V>
NALT_INLINE auto finish_groups(Lanes lanes, V sum, double lambda, const double* weight, double* norm) {
  const auto d = root(sum);
  store(norm, d);
  const auto e = mul(splat(lanes, lambda), load(lanes, weight));
  return std::make_pair(sub(splat(lanes, 1.0), div(e, d)), gt(d, e));
}

// A coefficient b of a finished group: b * factor if the group is kept, else +0.
template <class Lanes, class M, class V>
NALT_INLINE V shrunk(Lanes lanes, M kept, V b, V factor) {
  return select(kept, mul(b, factor), splat(lanes, 0.0));
}

// group_narrow keeps kNarrowInFlightLines lines in flight from memory over
// all its runs (C columns, weights and norms): it prefetches
// kNarrowInFlightLines / (C + 2) lines ahead.

// The groups [k, k + W * width) of a step of group_narrow: W vectors of
// each column, or W doubles (width 1).
template <class Put, index_t C, index_t W, class Lanes>
NALT_INLINE void narrow_step(Lanes lanes, const double* beta, double lambda, const double* weights,
                             index_t nGroups, double* norms, double* betaNew, index_t k) {
  constexpr index_t width = std::is_same_v<Lanes, Vec> ? kLanes : 1;
  using V = decltype(load(lanes, beta));
  V v[C][W], sum[W], factor[W];
  decltype(gt(sum[0], sum[0])) kept[W];
  for (index_t w = 0; w < W; ++w) sum[w] = load(lanes, norms + k + w * width);
  for (index_t c = 0; c < C; ++c)
    for (index_t w = 0; w < W; ++w) {
      v[c][w] = load(lanes, beta + c * nGroups + k + w * width);
      sum[w] = add(sum[w], mul(v[c][w], v[c][w]));
    }
  for (index_t w = 0; w < W; ++w)
    std::tie(factor[w], kept[w]) =
        finish_groups(lanes, sum[w], lambda, weights + k + w * width, norms + k + w * width);
  for (index_t c = 0; c < C; ++c)
    for (index_t w = 0; w < W; ++w)
      Put::put(betaNew + c * nGroups + k + w * width, shrunk(lanes, kept[w], v[c][w], factor[w]));
}

// Vectors of each column a step of narrow_sweep() takes under the store
// policy Store: a line, except in cache for groups of 8, which take a
// vector at a time: a line of eight columns holds more values than there
// are vector registers, and their spills cost more than the line gains.
template <class Store>
constexpr index_t narrow_vectors(index_t size) {
  return Store::kPrefetches || size < kNarrowGroup ? kLine / kLanes : 1;
}

// Groups of C coefficients, C up to kNarrowGroup, in one sweep: each step
// loads its groups' columns, sums their squares onto the entry norms,
// finishes the groups in registers and writes them, so that nothing is
// read twice and nothing waits in a stack array.  betaNew is written at a
// position after beta is read there, so betaNew may be beta.
//
// From the first line boundary of beta on, a step takes a whole cache line
// of each column (but see narrow_vectors()), its parts loaded back to back.
// Where the columns fall into one set of the L1 cache, more lines than the
// set has ways meet at each position, and a line left part-read is evicted
// before the rest is loaded; taken whole it is not needed again.
//
// Down, the same steps are taken from the end (see goes_down()).
template <class Put, index_t C, bool Down = false>
void narrow_sweep(const double* beta, double lambda, const double* weights, index_t nGroups, double* norms,
                  double* betaNew, index_t head) {
  constexpr index_t ahead = kNarrowInFlightLines / (C + 2) * kLine;
  constexpr index_t W = narrow_vectors<Put>(C);
  static_assert(!(Down && Put::kPrefetches), "the way down does not prefetch");
  if constexpr (Down) {
    const index_t wide = W * kLanes;
    const index_t steps = head + (nGroups - head) / wide * wide;
    const index_t vectors = steps + (nGroups - steps) / kLanes * kLanes;
    for (index_t k = nGroups; k-- > vectors;)
      narrow_step<Put, C, 1>(One{}, beta, lambda, weights, nGroups, norms, betaNew, k);
    for (index_t k = vectors; k > steps; k -= kLanes)
      narrow_step<Put, C, 1>(Vec{}, beta, lambda, weights, nGroups, norms, betaNew, k - kLanes);
    for (index_t k = steps; k > head; k -= wide)
      narrow_step<Put, C, W>(Vec{}, beta, lambda, weights, nGroups, norms, betaNew, k - wide);
    for (index_t k = head; k-- > 0;)
      narrow_step<Put, C, 1>(One{}, beta, lambda, weights, nGroups, norms, betaNew, k);
    return;
  }
  index_t k = 0;
  for (; k < head; ++k) narrow_step<Put, C, 1>(One{}, beta, lambda, weights, nGroups, norms, betaNew, k);
  for (; k + W * kLanes <= nGroups; k += W * kLanes) {
    if (Put::kPrefetches && k + ahead < nGroups) {
      for (index_t c = 0; c < C; ++c) prefetch(beta + c * nGroups + k + ahead);
      prefetch(weights + k + ahead);
      prefetch(norms + k + ahead);
    }
    narrow_step<Put, C, W>(Vec{}, beta, lambda, weights, nGroups, norms, betaNew, k);
  }
  for (; k + kLanes <= nGroups; k += kLanes)
    narrow_step<Put, C, 1>(Vec{}, beta, lambda, weights, nGroups, norms, betaNew, k);
  for (; k < nGroups; ++k) narrow_step<Put, C, 1>(One{}, beta, lambda, weights, nGroups, norms, betaNew, k);
}

// Where betaNew lies up to `reach` bytes above beta modulo 4 KiB (for
// some two of the `columns` columns a sweep takes together), a sweep
// writing betaNew on the way up stores where it loads a few steps later,
// and those loads wait for the stores, whose values wait for the square
// roots and divisions.  On the way down the loads move away from the
// stores, unless betaNew lies as near below beta for some other two.
inline bool goes_down(const double* beta, const double* betaNew, index_t nGroups, index_t columns,
                      std::uintptr_t reach) {
  return !loads_clear_of_stores(beta, betaNew, nGroups, columns, reach) &&
         loads_clear_of_stores(betaNew, beta, nGroups, columns, reach);
}

// In cache, the one sweep goes down where betaNew lies up to
// kNarrowAheadBytes above beta, for groups of 4 and 8: those whose columns
// can fall into one set of the L1 cache in fours, at strides near a
// multiple of 4 KiB (groups of 4) or an odd multiple of 2 KiB (groups of 8).
// Other sizes lose less than the 5% a path must pay, so their sweeps are
// compiled for the way up only.

template <class Store, index_t C>
void group_narrow(const double* beta, double lambda, const double* weights, index_t nGroups, double* norms,
                  double* betaNew) {
  const index_t head = std::min<index_t>(
      nGroups, ((0 - reinterpret_cast<std::uintptr_t>(beta)) % (kLine * sizeof(double))) / sizeof(double));
  // Streamed, the stores go by the alignment that the first column's output
  // and the stride share: every column's output has it.
  const auto out = reinterpret_cast<std::uintptr_t>(betaNew + head) | nGroups * sizeof(double);
  auto run = [&](auto put) {
    narrow_sweep<decltype(put), C>(beta, lambda, weights, nGroups, norms, betaNew, head);
  };
  if constexpr (std::is_same_v<Store, Cached> && (C == kColumnGroup || C == 2 * kColumnGroup)) {
    if (goes_down(beta, betaNew, nGroups, C, kNarrowAheadBytes))
      NALT_TOOK("within", "down"), narrow_sweep<Store, C, true>(beta, lambda, weights, nGroups, norms, betaNew, head);
    else
      run(Store{});
  } else {
    with_puts<Store>(out, run);
  }
}

// Groups of C coefficients in cache, in blocks of two passes: the first
// loads all C columns at each position, as the one sweep does, and finishes
// the groups into a stack array; the second writes the columns one after
// the other, each reading its column again.  A step of the one sweep
// writes C lines at C places, and C write streams at once run at about
// half the speed of one, worse where those lines and the ones the step
// reads all meet in one set of the L1 cache (see crowds_one_set()).
// Each column is written after it is read at the same position, so betaNew
// may be beta.
//
// The array holds each kept group's factor and, for a group set to zero,
// kDropped, a signalling NaN: no arithmetic returns one, so no factor is
// taken for it, not even the NaN of a kept group whose d and e are
// infinities of opposite signs.  The second pass so loads one value per
// position rather than a factor and a mark.
constexpr double kDropped = __builtin_bit_cast(double, 0x7ff0000000000001ull);

template <index_t C>
void narrow_two_passes(const double* beta, double lambda, const double* weights, index_t nGroups,
                       double* norms, double* betaNew) {
  alignas(64) double factor[kTwoPassBlock];
  for (index_t r0 = 0; r0 < nGroups; r0 += kTwoPassBlock) {
    const index_t n = std::min(kTwoPassBlock, nGroups - r0);
    const double* x = beta + r0;
    sweep<Cached>(n, [&](auto lanes, index_t k) {
      auto sum = load(lanes, norms + r0 + k);
      for (index_t c = 0; c < C; ++c) {
        const auto v = load(lanes, x + c * nGroups + k);
        sum = add(sum, mul(v, v));
      }
      const auto [f, kept] = finish_groups(lanes, sum, lambda, weights + r0 + k, norms + r0 + k);
      store(factor + k, select(kept, f, splat(lanes, kDropped)));
    });
    for (index_t c = 0; c < C; ++c) {
      const double* in = x + c * nGroups;
      double* out = betaNew + (r0 + c * nGroups);
      sweep<Cached>(n, [&](auto lanes, index_t k) {
        const auto f = load(lanes, factor + k);
        Cached::put(out + k, shrunk(lanes, differs(f, splat(lanes, kDropped)), load(lanes, in + k), f));
      });
    }
  }
}

// Whether more than kCrowdedLines of the lines a step of the one sweep
// takes, a whole line of each of beta's and betaNew's C columns, meet
// in the L1 cache set of beta's first, so that narrow_two_passes() goes
// faster.  Over beta itself a step takes half as many.  Only steps of a
// whole line (64-byte vectors) take it; narrower ones go in blocks, see
// columns_spread().

template <index_t C>
bool crowds_one_set(const double* beta, const double* betaNew, index_t nGroups) {
  const auto gap = reinterpret_cast<std::uintptr_t>(betaNew) - reinterpret_cast<std::uintptr_t>(beta);
  const auto stride = static_cast<std::uintptr_t>(nGroups) * sizeof(double);
  index_t lines = 0;
  for (index_t c = 0; c < C; ++c) {
    const auto at = static_cast<std::uintptr_t>(c) * stride;
    lines += near_modulo_page(at) + (betaNew != beta && near_modulo_page(at + gap));
  }
  return lines > kCrowdedLines;
}

// Rows (groups) in blocks, with the two passes over a block back to back so
// that the second finds the block in cache: the first sums the squares,
// column by column, into a stack array that starts from the entry norms;
// as the last columns are added that array turns into each group's factor
// 1 - e / d, and a second one records whether d > e; the last columns are
// then written at once, beta * factor or +0, and the second pass writes the
// others.  (The factor alone cannot mark the zeroed groups: a kept group's
// factor is NaN when d and e are infinities of opposite signs.)
//
// A block's passes do not reach into the next block's, and the columns do
// not go through a copy on the stack: both orders are slower (see
// docs/design.md).
//
// Down, the passes that write betaNew go down their runs (see goes_down()).
template <class Store, bool Down>
void group_blocked(const double* beta, double lambda, const double* weights, index_t groupSize,
                   index_t nGroups, double* norms, double* betaNew) {
  alignas(64) double acc[kGroupBlock];
  alignas(64) double keep[kGroupBlock];
  // Groups per block: as many as keep a block within kGroupBlockBytes,
  // between two lines per column run and kGroupBlock.
  const index_t perBlock = std::clamp<index_t>(
      kGroupBlockBytes / (std::max<index_t>(groupSize, 1) * index_t{sizeof(double)}), 2 * kLine, kGroupBlock);
  NALT_TOOK("groups a block", "", perBlock);
  using Group = std::integral_constant<index_t, kColumnGroup>;
  using Single = std::integral_constant<index_t, 1>;
  enum { kSum, kFinish, kWrite };
  using Sum = std::integral_constant<int, kSum>;
  using Finish = std::integral_constant<int, kFinish>;
  using Write = std::integral_constant<int, kWrite>;
  // Columns go together in writes only with ordinary stores: streamed to
  // four columns at once the second pass is slower than one column at a
  // time, even where no load meets a recent store's address.
  const bool lastGroup = groupSize > 0 && groupSize % kColumnGroup == 0;
  // The columns before the last sweep, and those the second pass writes.
  const index_t early = lastGroup ? groupSize - kColumnGroup : groupSize - 1;
  const index_t second = lastGroup && Store::kStreams ? groupSize : early;
  for (index_t r0 = 0; r0 < nGroups; r0 += perBlock) {
    const index_t n = std::min(perBlock, nGroups - r0);
    // A group's sum is complete once the last column is added, and the
    // square root and division follow at once, in the same sweep: they keep
    // the divider busy but not the memory, which meanwhile fetches the next
    // block (a line of each of its first columns, weights and norms per line
    // of this block).
    const bool next = Store::kPrefetches && r0 + 2 * n <= nGroups;
    const index_t ahead = std::min<index_t>(groupSize, kPrefetchNextColumns);
    auto finish = [&](auto lanes, index_t k) {
      if (next && k % kLine == 0) {
        for (index_t j = 0; j < ahead; ++j) prefetch(beta + (r0 + n + j * nGroups + k));
        prefetch(weights + (r0 + n + k));
        prefetch(norms + (r0 + n + k));
      }
      const auto [f, kept] =
          finish_groups(lanes, load(lanes, acc + k), lambda, weights + r0 + k, norms + r0 + k);
      store(acc + k, f);
      store(keep + k, mask_bits(kept));
    };
    // Writes the groups at k of the columns at o from their values v.
    auto write = [&](auto put, auto lanes, index_t k, const auto& v, double* o) {
      const auto f = load(lanes, acc + k);
      const auto kept = mask_of(lanes, keep + k);
      for (std::size_t c = 0; c < std::size(v); ++c)
        decltype(put)::put(o + static_cast<index_t>(c) * nGroups + k, shrunk(lanes, kept, v[c], f));
    };
    std::copy(norms + r0, norms + r0 + n, acc);
    // Columns [first, first + C) added to the sums; in the last sweep
    // (kind kFinish), the groups then finished, and with kWrite written.
    auto squares = [&](auto columns, auto kind, index_t first) {
      constexpr index_t C = decltype(columns)::value;
      constexpr int K = decltype(kind)::value;
      const double* x = beta + (r0 + first * nGroups);
      double* o = betaNew + (r0 + first * nGroups);
      auto run = [&](auto put) {
        with_runs_after<C>(beta, nGroups, groupSize, r0, n, first, [&](auto... following) {
          sweep<Reads<Store>, Down && K == kWrite>(
              n,
              [&](auto lanes, index_t k) {
                decltype(load(lanes, x)) v[C];
                auto a = load(lanes, acc + k);
                for (index_t c = 0; c < C; ++c) {
                  v[c] = load(lanes, x + c * nGroups + k);
                  a = add(a, mul(v[c], v[c]));
                }
                store(acc + k, a);
                if constexpr (K >= kFinish) finish(lanes, k);
                if constexpr (K == kWrite) write(put, lanes, k, v, o);
              },
              following...);
        });
      };
      if constexpr (K == kWrite)
        with_puts<Store>(address_bits(o), run);
      else
        run(Cached{});
    };
    index_t j = 0;
    for (; j + kColumnGroup <= early; j += kColumnGroup) squares(Group{}, Sum{}, j);
    for (; j < early; ++j) squares(Single{}, Sum{}, j);
    if (lastGroup && Store::kStreams)
      squares(Group{}, Finish{}, j);
    else if (lastGroup)
      squares(Group{}, Write{}, j);
    else if (groupSize > 0)
      squares(Single{}, Write{}, j);
    else
      sweep<Cached>(n, finish);
    // The block is in cache now: the second pass prefetches the next
    // block's columns instead, so that memory is busy during it too.
    const bool last = r0 + 2 * n > nGroups;
    auto scale = [&](auto columns, index_t first) {
      constexpr index_t C = decltype(columns)::value;
      const double* x = beta + (r0 + first * nGroups);
      double* o = betaNew + (r0 + first * nGroups);
      with_puts<Store>(address_bits(o), [&](auto put) {
        auto step = [&](auto lanes, index_t k) {
          decltype(load(lanes, x)) v[C];
          for (index_t c = 0; c < C; ++c) v[c] = load(lanes, x + c * nGroups + k);
          write(put, lanes, k, v, o);
        };
        if constexpr (C == 1)
          sweep<Store, Down>(n, step, last ? x : x + n);
        else
          sweep<Store, Down>(n, step, last ? x : x + n, last ? x : x + nGroups + n,
                             last ? x : x + 2 * nGroups + n, last ? x : x + 3 * nGroups + n);
      });
    };
    j = 0;
    if (!Store::kStreams)
      for (; j + kColumnGroup <= second; j += kColumnGroup) scale(Group{}, j);
    for (; j < second; ++j) scale(Single{}, j);
  }
}

// Whether the columns of groups of `size` coefficients, nGroups apart, may
// be swept together with ordinary stores under the store policy Store: a
// step that takes a whole line of each column needs none of them again, so
// they may all fall into one set of the L1 cache; otherwise no more than
// kColumnGroup of them may share a set, whose eight ways then hold each
// one's input and output lines.
template <class Store>
bool columns_spread(index_t nGroups, index_t size) {
  if (narrow_vectors<Store>(size) * kLanes == kLine) return true;
  const auto stride = static_cast<std::uintptr_t>(nGroups) * sizeof(double);
  index_t together = 1;
  for (index_t c = 1; c < size; ++c) together += near_modulo_page(static_cast<std::uintptr_t>(c) * stride);
  return together <= kColumnGroup;
}

// The lines a step of the streamed one sweep writes wait in the core's
// write-combining buffers until they go to memory.  A column whose output
// is line-aligned where beta's lines start fills one line per step; any
// other straddles two, and leaves one of them part-written for the next
// step.  Up to kStepLines lines per step, kStraddling of the columns
// straddling, the buffers suffice.  No column's streamed store may come
// within kColumnsApartBytes of a load from another column, modulo 4 KiB.

// Whether the one sweep may stream although a load may meet a recent
// store's low 12 address bits: its steps fit the write-combining buffers
// (above), no column's store comes within kColumnsApartBytes of another
// column's loads, and the only nearer meetings are of a column with its
// own loads, which do not slow it.
inline bool streams_near_loads(std::uintptr_t gap, std::uintptr_t stride, index_t size) {
  constexpr auto kApartColumns = static_cast<std::uintptr_t>(kColumnsApartBytes);
  const auto columns = static_cast<std::uintptr_t>(size);
  std::uintptr_t straddling = 0;
  for (std::uintptr_t c = 0; c < columns; ++c)
    straddling += (gap + c * stride) % (kLine * sizeof(double)) != 0;
  if (straddling > static_cast<std::uintptr_t>(kStraddling) ||
      columns + straddling > static_cast<std::uintptr_t>(kStepLines))
    return false;
  for (std::uintptr_t c = 1; c < columns; ++c)
    for (const auto alias : {(gap + c * stride) & kAliasMask, (gap - c * stride) & kAliasMask})
      if (alias != 0 && (alias <= kApartColumns || alias >= kAliasMask + 1 - kApartColumns)) return false;
  return true;
}

// Whether groups of `size` coefficients may go in one sweep with streaming
// stores: their outputs 16 bytes aligned wherever beta's lines start, and
// their loads clear of the streamed stores, or near them only as
// streams_near_loads allows.
inline bool narrow_may_stream(const double* beta, const double* betaNew, index_t nGroups, index_t size) {
  const auto gap = reinterpret_cast<std::uintptr_t>(betaNew) - reinterpret_cast<std::uintptr_t>(beta);
  const auto stride = static_cast<std::uintptr_t>(nGroups) * sizeof(double);
  return stride % kStreamAlign == 0 && gap % kStreamAlign == 0 &&
         (loads_clear_of_stores(beta, betaNew, nGroups, size) || streams_near_loads(gap, stride, size));
}

// In cache, the blocks' passes that write betaNew go down where betaNew
// lies up to kStoresAheadBytes above beta; from memory the way up is as fast.

// Fewer groups than a vector, G of them, G known at compile time: column
// by column, a coefficient at a time, the groups' sums of squares and then
// their factors in registers.  The arithmetic is the blocks', without their
// bookkeeping per column, which costs more than such columns.  Past the
// cache the blocks stream their stores and this does not, so it is for
// ordinary stores only.
// betaNew may be beta: every coefficient is read for the sums before the
// first is written.
template <int G>
void group_few(const double* beta, double lambda, const double* weights, index_t groupSize, double* norms,
               double* betaNew) {
  double sum[G], factor[G];
  bool kept[G];
  for (int i = 0; i < G; ++i) sum[i] = norms[i];
  for (index_t j = 0; j < groupSize; ++j)
    for (int i = 0; i < G; ++i) {
      const double b = beta[i + j * G];
      sum[i] = sum[i] + b * b;
    }
  for (int i = 0; i < G; ++i)
    std::tie(factor[i], kept[i]) = finish_groups(One{}, sum[i], lambda, weights + i, norms + i);
  for (index_t j = 0; j < groupSize; ++j)
    for (int i = 0; i < G; ++i) betaNew[i + j * G] = shrunk(One{}, kept[i], beta[i + j * G], factor[i]);
}

// Groups in one sweep where their columns allow it, in two passes where
// they crowd one set, else in blocks.  (Groups of one coefficient never
// come here: lassoC takes them in scalar mode.)
template <class Store>
void group_any(const double* beta, double lambda, const double* weights, index_t groupSize, index_t nGroups,
               double* norms, double* betaNew) {
  if constexpr (std::is_same_v<Store, Cached> && narrow_vectors<Store>(kNarrowGroup) * kLanes == kLine)
    if (groupSize == kNarrowGroup && crowds_one_set<kNarrowGroup>(beta, betaNew, nGroups))
      return NALT_TOOK("traversal", "narrow_two_passes", kNarrowGroup),
             narrow_two_passes<kNarrowGroup>(beta, lambda, weights, nGroups, norms, betaNew);
  bool narrow;
  if constexpr (Store::kStreams)
    narrow = groupSize <= kNarrowGroup && narrow_may_stream(beta, betaNew, nGroups, groupSize);
  else
    narrow = groupSize <= kNarrowGroup && columns_spread<Store>(nGroups, groupSize);
  if (narrow && with_constant<kNarrowGroup, 2>(groupSize, [&](auto size) {
        NALT_TOOK("traversal", "group_narrow", decltype(size)::value);
        group_narrow<Store, decltype(size)::value>(beta, lambda, weights, nGroups, norms, betaNew);
      }))
    return;
  if (!Store::kStreams && groupSize > 0 &&
      with_constant<static_cast<int>(kLanes) - 1>(nGroups, [&](auto groups) {
        NALT_TOOK("traversal", "group_few", decltype(groups)::value);
        group_few<decltype(groups)::value>(beta, lambda, weights, groupSize, norms, betaNew);
      }))
    return;
  if constexpr (std::is_same_v<Store, Cached>)
    if (goes_down(beta, betaNew, nGroups, kColumnGroup, kStoresAheadBytes))
      return NALT_TOOK("traversal", "group_blocked, down"),
             group_blocked<Store, true>(beta, lambda, weights, groupSize, nGroups, norms, betaNew);
  NALT_TOOK("traversal", "group_blocked");
  group_blocked<Store, false>(beta, lambda, weights, groupSize, nGroups, norms, betaNew);
}

}  // namespace

void lasso_group(const double* beta, double lambda, const double* weights, index_t groupSize, index_t nGroups,
                 double* norms, double* betaNew) {
  const index_t written = groupSize > 0 ? nGroups * groupSize : 0;
  with_stores(written * index_t{sizeof(double)}, written * index_t{sizeof(double)}, betaNew == beta,
              [&](auto store) {
                group_any<decltype(store)>(beta, lambda, weights, groupSize, nGroups, norms, betaNew);
              });
}

NALT_TARGET_END
}  // namespace NALT_TARGET
}  // namespace nalt
