# The R package's functions against matrixStats and against calling the same
# routines through .C, in one session on the same data; each figure is the
# best of several runs (bench::mark's minimum).  Prints a Markdown table.
#
#   Rscript bench/r_bench.R            the shapes of the README's table
#   Rscript bench/r_bench.R --quick    small shapes, few runs (CI)
#
# Needs the packages NALT, matrixStats and bench (Debian's r-cran-matrixstats
# and r-cran-bench); matrixStats and bench are used here only.
suppressPackageStartupMessages({
  library(NALT)
  library(matrixStats)
  library(bench)
})

quick <- "--quick" %in% commandArgs(trailingOnly = TRUE)
shapes <- if (quick) list(c(256, 64), c(5000, 5)) else list(c(4096, 2048), c(1048576, 8), c(5000, 5))
# Small shapes are allocation-bound and noisy: many runs find the best.
runs_for <- function(bytes) if (bytes < 2^22) (if (quick) 200 else 1000) else if (quick) 5 else 20

best <- function(expr) {
  call <- bquote(bench::mark(.(substitute(expr)), iterations = runs_for(8 * length(m)), check = FALSE, filter_gc = FALSE,
                             memory = FALSE))
  as.numeric(min(eval(call, parent.frame())$time[[1]]))
}
fmt <- function(s) if (is.na(s)) "" else if (s >= 0.1) sprintf("%.3f s", s) else if (s >= 1e-4) sprintf("%.2f ms", s * 1e3) else sprintf("%.1f us", s * 1e6)
ratio <- function(a, b) if (is.na(b)) "" else sprintf("%.1fx", b / a)

cat("| function | shape | NALT | matrixStats | .C | vs matrixStats | vs .C |\n")
cat("|---|---|---:|---:|---:|---:|---:|\n")
row <- function(name, shape, ours, theirs, dotC) {
  cat(sprintf("| %s | %d x %d | %s | %s | %s | %s | %s |\n", name, shape[1], shape[2], fmt(ours), fmt(theirs),
              fmt(dotC), ratio(ours, theirs), ratio(ours, dotC)))
}

set.seed(1)
for (s in shapes) {
  nr <- as.integer(s[1]); nc <- as.integer(s[2])
  m <- matrix(runif(nr * nc, 0.5, 1.5), nr, nc)
  stopifnot(identical(maxRow(m), rowMaxs(m)))
  row("maxRow", s, best(maxRow(m)), best(rowMaxs(m)),
      best(.C("maxRow", m, nr, nc, rowMax = double(nr), PACKAGE = "NALT")$rowMax))
  row("rowCumsum", s, best(rowCumsum(m)), best(rowCumsums(m)),
      best(.C("rowCumsum", m, nr, nc, cumMat = double(length(m)), PACKAGE = "NALT")$cumMat))
  row("rowCumprod", s, best(rowCumprod(m)), best(rowCumprods(m)),
      best(.C("rowCumprod", m, nr, nc, cumMat = double(length(m)), PACKAGE = "NALT")$cumMat))
  den <- m + 1
  y <- sample(0:nc, nr, replace = TRUE)
  row("yseqlogconstructor", s, best(yseqlogconstructor(m, den, y)), NA,
      best(.C("yseqlogconstructor", m, den, nr, nc, y, res = double(length(m)), PACKAGE = "NALT")$res))
  w <- runif(nr)
  row("lassoC", s, best(lassoC(m, 0.1, w)), NA,
      best(.C("lassoC", m, lambda = 0.1, w, nc, nr, norms = double(nr), betaNew = double(length(m)),
              PACKAGE = "NALT")[c("betaNew", "norms", "lambda")]))
}
