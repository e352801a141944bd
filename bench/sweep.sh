#!/bin/sh
# The size sweep and its report: builds the benchmarks, runs the sweep in
# NALT_SWEEP_RUNS processes one after the other (5 by default, about four
# minutes each), writes their runs to build-bench/sweep-<n>.json,
# prints the medians' tables and draws bench/plots/<routine>.png.
#
#   sh bench/sweep.sh [Google Benchmark flags]
set -eu
cd "$(dirname "$0")/.."
runs=${NALT_SWEEP_RUNS:-5}
cmake --preset bench >/dev/null
cmake --build --preset bench
rm -f build-bench/sweep-*.json
i=1
while [ "$i" -le "$runs" ]; do
  echo "sweep run $i of $runs" >&2
  ./build-bench/bench/nalt_bench --sweep --benchmark_out="build-bench/sweep-$i.json" \
    --benchmark_out_format=json "$@" >/dev/null 2>&1
  i=$((i + 1))
done
Rscript bench/sweep_report.R bench/plots build-bench/sweep-*.json
