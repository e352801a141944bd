#!/bin/sh
# The size sweep and its plots: builds the benchmarks, runs the sweep
# (about three minutes), writes its runs to build-bench/sweep.json, prints
# its tables and draws bench/plots/<routine>.png.
#
#   sh bench/sweep.sh [Google Benchmark flags]
set -eu
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench
./build-bench/bench/nalt_bench --sweep --benchmark_out=build-bench/sweep.json --benchmark_out_format=json \
  "$@" 2>/dev/null | grep -E '^\|'
Rscript bench/plot_sweep.R build-bench/sweep.json bench/plots
