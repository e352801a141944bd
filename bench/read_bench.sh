#!/bin/sh
# How fast nalt_fit reads a large CSV file: the seconds, MB/s and peak RSS
# of `nalt_fit --data FILE --response y --path 1` (reading and set-up, one
# level at the top of the path), of an older build of it if given, and of
# data.table::fread on one thread (where R has data.table), on the same
# file in the same run.  Each is run REPEAT times on one core (taskset -c
# CORE); the fastest run is shown.
#
#   bench/read_bench.sh [--before OLD_NALT_FIT] [--file CSV] [--repeat N] [--core C] NALT_FIT
#
# Without --file, a file of 10^6 rows of 20 standard normal columns and a
# response y in 0..2 is written by R's write.csv to /tmp/nalt_read_bench.csv
# (about 374 MB; kept for the next run).
set -eu
before= file= repeat=3 core=11
while [ $# -gt 1 ]; do
  case $1 in
    --before) before=$2; shift 2 ;;
    --file) file=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --core) core=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || { echo "usage: $0 [--before OLD_NALT_FIT] [--file CSV] [--repeat N] [--core C] NALT_FIT" >&2; exit 2; }
after=$1
[ -x /usr/bin/time ] || { echo "$0: needs /usr/bin/time (Debian's time)" >&2; exit 2; }
if [ -z "$file" ]; then
  file=/tmp/nalt_read_bench.csv
  if [ ! -s "$file" ]; then
    command -v Rscript > /dev/null || { echo "$0: give --file, or install R to write one" >&2; exit 2; }
    echo "writing $file with R's write.csv ..." >&2
    Rscript -e 'set.seed(1); n <- 1e6; p <- 20
      x <- as.data.frame(matrix(rnorm(n * p), n, p)); names(x) <- paste0("x", 1:p)
      y <- findInterval(x$x1 - 0.5 * x$x2 + rlogis(n), c(-1, 1))
      write.csv(data.frame(y = y, x), commandArgs(TRUE)[1])' "$file"
  fi
fi
bytes=$(wc -c < "$file")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# best NAME COMMAND...: the fastest of the runs, as "seconds peak_kB".
best() {
  name=$1; shift
  : > "$tmp/$name"
  i=0
  while [ $i -lt "$repeat" ]; do
    /usr/bin/time -f '%e %M' -o "$tmp/t" taskset -c "$core" "$@" > "$tmp/out" 2>&1 ||
      { echo "$name failed:" >&2; cat "$tmp/out" >&2; return 1; }
    # fread reports its own reading time; the others are timed whole.
    s=$(awk '/^fread_seconds/ {print $2}' "$tmp/out")
    read -r e m < "$tmp/t"
    echo "${s:-$e} $m" >> "$tmp/$name"
    i=$((i + 1))
  done
  sort -n "$tmp/$name" | head -1
}

row() {
  printf '%-28s %8.2f %9.0f %12.0f\n' "$1" "$2" "$(echo "$bytes $2" | awk '{print $1 / 1e6 / $2}')" \
    "$(echo "$3" | awk '{print $1 / 1024}')"
}

printf 'file: %s, %.0f MB (%s bytes); core %s, best of %s\n' "$file" "$(echo "$bytes" | awk '{print $1 / 1e6}')" \
  "$bytes" "$core" "$repeat"
printf '%-28s %8s %9s %12s\n' "" seconds MB/s "peak RSS MB"
fit_args="--data $file --response y --path 1"
if [ -n "$before" ]; then
  # shellcheck disable=SC2086
  set -- $(best before "$before" $fit_args)
  row "nalt_fit (before)" "$1" "$2"
fi
# shellcheck disable=SC2086
set -- $(best after "$after" $fit_args)
row "nalt_fit" "$1" "$2"
if command -v Rscript > /dev/null && Rscript -e 'quit(status = !requireNamespace("data.table", quietly = TRUE))' 2>/dev/null; then
  cat > "$tmp/fread.R" <<'EOF'
suppressMessages(library(data.table)); setDTthreads(1)
t <- system.time(d <- fread(commandArgs(TRUE)[1]))[["elapsed"]]
cat(sprintf("fread_seconds %.3f\n", t))
EOF
  set -- $(best fread Rscript "$tmp/fread.R" "$file")
  row "fread, 1 thread (R's RSS)" "$1" "$2"
else
  echo "fread: skipped (no R with data.table: apt-get install r-cran-data.table)"
fi
