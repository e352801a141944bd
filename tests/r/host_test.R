# The library called from R, the real host: .C with R's integer and double
# vectors, on the installed package's NALT.so (given its library directory)
# or on a NALT.so loaded with dyn.load (given its path).  Results are checked
# bit for bit (any NaN matching any NaN, and the sign of zero counting)
# against the worked examples and against plain double arithmetic written
# here in R, one operation at a time (R's own cumsum and cumprod accumulate
# in long double and are no reference).
#
#   Rscript host_test.R R-LIBRARY-DIR | path/to/NALT.so

args <- commandArgs(trailingOnly = TRUE)
where <- normalizePath(args[1])
if (dir.exists(where)) {
  library(NALT, lib.loc = where)
  cat("R host: the NALT package in", where, "\n")
} else {
  dyn.load(where)
  cat("R host: dyn.load of", where, "\n")
}
for (name in c("lassoC", "yseqlogconstructor", "maxRow", "rowCumsum", "rowCumprod"))
  stopifnot(is.loaded(name, PACKAGE = "NALT"))
# Every routine by name, as a host package calls it.
nalt <- function(...) .C(..., PACKAGE = "NALT")

failures <- 0L
checks <- 0L

# Same bits, a NaN (or NA) matching any NaN.
same <- function(got, want) {
  if (length(got) != length(want)) return(FALSE)
  na <- is.na(want)
  identical(is.na(got), na) &&
    identical(writeBin(as.double(got[!na]), raw()), writeBin(as.double(want[!na]), raw()))
}

check <- function(what, got, want) {
  checks <<- checks + 1L
  if (!same(got, want)) {
    failures <<- failures + 1L
    cat("FAIL:", what, "\n  got: ", format(got, digits = 17), "\n  want:", format(want, digits = 17), "\n")
  }
}

mz <- -0  # R keeps the sign: 1 / mz is -Inf

# --- the worked examples -----------------------------------------------------

mat <- c(1, -2, 3, 5, -4, 0.5)  # rows (1, 3, -4) and (-2, 5, 0.5)
r <- nalt("maxRow", mat, 2L, 3L, rowMax = double(2))
check("maxRow worked", r$rowMax, c(3, 5))
r <- nalt("rowCumsum", mat, 2L, 3L, cumMat = double(6))
check("rowCumsum worked", r$cumMat, c(1, -2, 4, 3, 0, 3.5))
r <- nalt("rowCumprod", mat, 2L, 3L, cumMat = double(6))
check("rowCumprod worked", r$cumMat, c(1, -2, 3, -10, -12, -5))
r <- nalt("maxRow", c(NaN, 1, mz, 0, 1, 3, 0, mz), 4L, 2L, rowMax = double(4), NAOK = TRUE)
check("maxRow NaN and signed zero rules", r$rowMax, c(NaN, 3, mz, 0))
r <- nalt("maxRow", double(0), 3L, 0L, rowMax = double(3))
check("maxRow of empty rows", r$rowMax, rep(-Inf, 3))
r <- nalt("rowCumsum", c(mz, mz), 1L, 2L, cumMat = double(2))
check("rowCumsum turns a leading -0 into +0", r$cumMat, c(0, 0))
r <- nalt("rowCumprod", c(mz, mz), 1L, 2L, cumMat = double(2))
check("rowCumprod keeps -0", r$cumMat, c(mz, 0))
r <- nalt("rowCumsum", mat, 0L, 3L, cumMat = rep(7, 6))
check("nRow 0 writes nothing", r$cumMat, rep(7, 6))

num <- c(1, 2, 3, 4, 5, 6); den <- c(2, 4, 4, 8, 10, 12)
r <- nalt("yseqlogconstructor", num, den, 2L, 3L, c(1L, 0L), res = double(6))
check("yseqlogconstructor worked", r$res, c(0.5, 0.25, 0.25, 0, 0, 0))
r <- nalt("yseqlogconstructor", num, den, 2L, 3L, c(5L, -1L), res = double(6))
check("yseqlogconstructor out-of-range categories", r$res, c(0.5, 0, 0.75, 0, 0.5, 0))
r <- nalt("yseqlogconstructor", num, den, 2L, 3L, c(NA_integer_, 2L), res = double(6), NAOK = TRUE)
check("yseqlogconstructor NA category (INT32_MIN) gives zeros", r$res, c(0, 0.5, 0, 0.5, 0, 1 / 12))

r <- nalt("lassoC", beta = c(5, -5, 3, -3), lambda = 2, c(1.5, 1.5, 1.5, 1.5), 1L, 4L,
        norms = double(4), betaNew = double(4))
check("lassoC scalar", c(r$lambda, r$norms, r$betaNew), c(2, 3, 3, 3, 3, 2, -2, 0, 0))
r <- nalt("lassoC", beta = c(4, 4, 4, 4), lambda = 1, 1, 4L, 1L, norms = 0, betaNew = double(4))
check("lassoC group: scaled lambda, norm, factor", c(r$lambda, r$norms, r$betaNew), c(2, 8, 3, 3, 3, 3))
r <- nalt("lassoC", beta = c(3, 4), lambda = 0, 1, 2L, 1L, norms = 11, betaNew = double(2))
check("lassoC group: norms entry starts the sum", c(r$norms, r$betaNew), c(6, 3, 4))
r <- nalt("lassoC", beta = 1, lambda = 3, 1, 4L, 0L, norms = 5, betaNew = 9)
check("lassoC group with no groups scales lambda only", c(r$lambda, r$norms, r$betaNew), c(6, 5, 9))

# --- random matrices against plain R arithmetic ------------------------------

set.seed(20261222)
special <- c(0, mz, Inf, -Inf, NaN, NA, 1e300, -1e300, 5e-324, 1)
draw <- function(n) {
  x <- rnorm(n) * 2^sample(-3:3, n, replace = TRUE)
  pick <- runif(n) < 0.2
  x[pick] <- sample(special, sum(pick), replace = TRUE)
  x
}
at <- function(i, j, n) i + (j - 1) * n  # 1-based position of (i, j)

ref_max <- function(m, nr, nc) {
  if (nc <= 0) return(rep(-Inf, nr))
  out <- double(nr)
  for (i in seq_len(nr)) {
    acc <- m[i]
    for (j in seq_len(nc - 1) + 1) {
      x <- m[at(i, j, nr)]
      if (isTRUE(x > acc)) acc <- x
    }
    out[i] <- acc
  }
  out
}
ref_cum <- function(m, nr, nc, op, start) {
  out <- double(nr * nc)
  for (i in seq_len(nr)) {
    row <- m[at(i, seq_len(nc), nr)]
    out[at(i, seq_len(nc), nr)] <- Reduce(op, row, start, accumulate = TRUE)[-1]
  }
  out
}
ref_seq <- function(num, den, nr, nc, y) {
  res <- double(nr * nc)
  for (i in seq_len(nr)) for (j in seq_len(nc) - 1) {
    k <- at(i, j + 1, nr)
    c <- y[i]
    res[k] <- if (is.na(c) || j > c) 0 else if (j == c) 1 / den[k] else num[k] / den[k]
  }
  res
}
ref_lasso <- function(beta, lambda, weights, size, groups, norms) {
  out <- double(if (size == 1) groups else max(size, 0) * groups)
  if (size == 1) {
    for (i in seq_len(groups)) {
      t <- lambda * weights[i]
      norms[i] <- t
      b <- beta[i]
      out[i] <- if (isTRUE(b > t)) b - t else if (isTRUE(-t > b)) b + t else 0
    }
    return(list(lambda = lambda, norms = norms, betaNew = out))
  }
  lambda <- lambda * sqrt(size)
  for (i in seq_len(groups)) {
    acc <- norms[i]
    for (j in seq_len(size)) { b <- beta[at(i, j, groups)]; acc <- acc + b * b }
    d <- sqrt(acc)
    norms[i] <- d
    e <- lambda * weights[i]
    f <- 1 - e / d
    for (j in seq_len(size)) {
      k <- at(i, j, groups)
      out[k] <- if (isTRUE(d > e)) beta[k] * f else 0
    }
  }
  list(lambda = lambda, norms = norms, betaNew = out)
}

shapes <- list(c(1, 1), c(1, 40), c(40, 1), c(3, 5), c(7, 9), c(17, 33), c(64, 10), c(600, 3), c(5, 300))
for (s in shapes) {
  nr <- as.integer(s[1]); nc <- as.integer(s[2]); n <- nr * nc
  m <- draw(n)
  what <- paste0(nr, " x ", nc)
  check(paste("maxRow", what), nalt("maxRow", m, nr, nc, rowMax = double(nr), NAOK = TRUE)$rowMax,
        ref_max(m, nr, nc))
  check(paste("rowCumsum", what), nalt("rowCumsum", m, nr, nc, cumMat = double(n), NAOK = TRUE)$cumMat,
        ref_cum(m, nr, nc, `+`, 0))
  check(paste("rowCumprod", what), nalt("rowCumprod", m, nr, nc, cumMat = double(n), NAOK = TRUE)$cumMat,
        ref_cum(m, nr, nc, `*`, 1))
  num <- draw(n); den <- draw(n)
  y <- sample(c(-1L, 0L:nc, NA_integer_), nr, replace = TRUE)
  check(paste("yseqlogconstructor", what),
        nalt("yseqlogconstructor", num, den, nr, nc, y, res = double(n), NAOK = TRUE)$res,
        ref_seq(num, den, nr, nc, y))
  for (size in c(1L, nc)) {
    groups <- if (size == 1L) as.integer(n) else nr
    beta <- draw(groups * size)
    weights <- abs(draw(groups))
    norms <- ifelse(runif(groups) < 0.8, 0, draw(groups))
    got <- nalt("lassoC", beta, lambda = 0.3, weights, size, groups, norms = norms,
              betaNew = double(length(beta)), NAOK = TRUE)
    want <- suppressWarnings(ref_lasso(beta, 0.3, weights, size, groups, norms))  # sqrt of negatives
    check(paste("lassoC groupSize", size, what),
          suppressWarnings(c(got$lambda, got$norms, got$betaNew)),
          c(want$lambda, want$norms, want$betaNew))
  }
}

cat(sprintf("R host: %d checks, %d failed\n", checks, failures))
quit(status = if (failures == 0L) 0L else 1L)
