// Calls of a few elements, where the call is much of the cost: NALT against
// the plain loops built as a shared library (bench/loop_library.cpp), both
// loaded with dlopen and called through pointers, as the host calls them.
// Each shape is called in batches of at least 20 us, the two libraries in
// turn, and the best batch of each gives its time per call.
//
//   nalt_small_calls [ROUNDS] [NALT library]
//
// The NALT library is the build's unless another is named (to compare
// builds).
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nalt.h"

namespace {

// The routines' signatures, from the library's header (nothing is linked).
using RowFn = decltype(&::maxRow);
using SeqFn = decltype(&::yseqlogconstructor);
using LassoFn = decltype(&::lassoC);

struct Library {
  const char* name;
  void* handle;
  void* find(const char* routine) const {
    void* f = dlsym(handle, routine);
    if (!f) std::fprintf(stderr, "%s: no %s\n", name, routine), std::exit(1);
    return f;
  }
};

Library open(const char* name, const char* path) {
  void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!h) std::fprintf(stderr, "%s\n", dlerror()), std::exit(1);
  return {name, h};
}

// Inputs in [0.5, 1.5), categories in [0, cols), weights in [0, 2).
struct Data {
  Data(std::int32_t rows, std::int32_t cols)
      : a(std::size_t(rows) * cols), b(a.size()), out(a.size()), w(rows), norms(rows), y(rows) {
    std::uint64_t s = 1;
    auto next = [&] { return s = s * 6364136223846793005u + 1442695040888963407u; };
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = 0.5 + (next() >> 11) * 0x1p-53, b[i] = a[i] + 1.0;
    for (std::int32_t i = 0; i < rows; ++i)
      y[i] = (next() >> 33) % cols, w[i] = 0.01 * ((next() >> 11) % 200);
  }
  std::vector<double> a, b, out, w, norms;
  std::vector<std::int32_t> y;
};

struct Result {
  std::string routine, shape;
  double ns[2];
};

// Time per call of call(0) and call(1) into ns, the best batch of `rounds` each.
template <class Call>
void time_pair(Call call, int rounds, double (&ns)[2]) {
  using Clock = std::chrono::steady_clock;
  // The batch is sized by the best of three tries: a single try held up
  // once (a page fault, an interrupt) had left a shape at a batch of one
  // call, timed to the clock's 10 ns steps (100 x 2 read 40 and 50 ns in
  // every run, where it takes 20 to 26).
  int batch = 1;
  for (;;) {
    double best = HUGE_VAL;
    for (int t = 0; t < 3; ++t) {
      const auto t0 = Clock::now();
      for (int k = 0; k < batch; ++k) call(0);
      best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    if (best > 20e-6) break;
    batch *= 2;
  }
  ns[0] = ns[1] = 1e9;
  for (int r = 0; r < rounds; ++r)
    for (int t = 0; t < 2; ++t) {
      const int i = (t + r) % 2;
      const auto t0 = Clock::now();
      for (int k = 0; k < batch; ++k) call(i);
      ns[i] = std::min(ns[i], std::chrono::duration<double>(Clock::now() - t0).count() * 1e9 / batch);
    }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  const Library libs[2] = {open("NALT", argc > 2 ? argv[2] : NALT_LIBRARY_PATH),
                           open("loop", NALT_LOOP_LIBRARY_PATH)};
  std::vector<Result> results;
  const std::int32_t rowCounts[] = {1, 2, 3, 5, 8, 9, 12, 16, 17, 40, 64, 100};
  for (const char* routine : {"maxRow", "rowCumsum", "rowCumprod", "yseqlogconstructor"}) {
    const bool seq = std::strcmp(routine, "yseqlogconstructor") == 0;
    for (std::int32_t rows : rowCounts)
      for (std::int32_t cols : {1, 2, 3, 4, 8}) {
        if (seq && cols == 1) continue;
        Data d(rows, cols);
        Result r{routine, std::to_string(rows) + " x " + std::to_string(cols), {}};
        if (seq) {
          SeqFn f[2] = {SeqFn(libs[0].find(routine)), SeqFn(libs[1].find(routine))};
          time_pair([&](int i) { f[i](d.a.data(), d.b.data(), &rows, &cols, d.y.data(), d.out.data()); },
                    rounds, r.ns);
        } else {
          RowFn f[2] = {RowFn(libs[0].find(routine)), RowFn(libs[1].find(routine))};
          time_pair([&](int i) { f[i](d.a.data(), &rows, &cols, d.out.data()); }, rounds, r.ns);
        }
        results.push_back(r);
      }
  }
  LassoFn lasso[2] = {LassoFn(libs[0].find("lassoC")), LassoFn(libs[1].find("lassoC"))};
  const std::int32_t lassoShapes[][2] = {{1, 1}, {2, 1}, {3, 1},  {4, 1},  {5, 1},  {7, 1},
                                         {8, 1}, {9, 1}, {15, 1}, {17, 1}, {31, 1}, {64, 1},
                                         {1, 2}, {3, 3}, {7, 4},  {9, 8},  {16, 2}, {40, 3}};
  for (const auto& s : lassoShapes) {
    std::int32_t groups = s[0], size = s[1];
    Data d(groups, size);
    for (double& x : d.a) x -= 1.0;
    Result r{"lassoC", std::to_string(groups) + " x " + std::to_string(size), {}};
    time_pair(
        [&](int i) {
          double lambda = 0.3;
          if (size != 1) std::memset(d.norms.data(), 0, d.norms.size() * sizeof(double));
          lasso[i](d.a.data(), &lambda, d.w.data(), &size, &groups, d.norms.data(), d.out.data());
        },
        rounds, r.ns);
    results.push_back(r);
  }
  std::printf("| routine | shape | NALT ns | loop ns | NALT / loop |\n|---|---|---:|---:|---:|\n");
  for (const Result& r : results)
    std::printf("| %s | %s | %.1f | %.1f | %.2f |\n", r.routine.c_str(), r.shape.c_str(), r.ns[0], r.ns[1],
                r.ns[0] / r.ns[1]);
  std::printf(
      "\n| routine | worst NALT / loop | at | calls behind the loop by more than 5%% |\n"
      "|---|---:|---|---:|\n");
  for (const char* routine : {"maxRow", "rowCumsum", "rowCumprod", "yseqlogconstructor", "lassoC"}) {
    const Result* worst = nullptr;
    int behind = 0, all = 0;
    for (const Result& r : results)
      if (r.routine == routine) {
        ++all;
        behind += r.ns[0] > 1.05 * r.ns[1];
        if (!worst || r.ns[0] / r.ns[1] > worst->ns[0] / worst->ns[1]) worst = &r;
      }
    std::printf("| %s | %.2f | %s | %d of %d |\n", routine, worst->ns[0] / worst->ns[1], worst->shape.c_str(),
                behind, all);
  }
  return 0;
}
