# The R package's sratio_path() beside the R packages users would fit the
# same model with, the data in memory, at the same penalties and the same
# accuracy:
# - K = 2 lasso paths, 100 penalties (glmnet's own), against glmnet's
#   binomial lasso (the first category against the rest): n = 1e5 with
#   p = 20 and 200, and n = 1e4 with p = 2000; and on a sparse matrix
#   (Matrix's dgCMatrix, 2% non-zero), n = 1e5, p = 500;
# - the group-lasso path, K = 4, n = 1e5, p = 50, 100 penalties (no peer
#   fits this model);
# - the unpenalised fit, K = 5, n = 1e5, p = 20, against VGAM's
#   vglm(sratio(parallel = FALSE)).
# glmnet runs at thresh 1e-12, VGAM at epsilon 1e-12, sratio_path() at
# thresh 1e-8 (its bound on the norm of the smallest subgradient; --thresh
# T for another; a tenth of it for the unpenalised fit), which puts its
# coefficients as close to the optimum as the peer's or closer: each line
# gives the median time of the runs, the ratio to the peer's, and the
# largest coefficient difference of each fit to a much tighter fit of
# itself and of ours to the peer's.  Then how the time grows with n and
# with p (K = 2 lasso, 100 penalties), with the fitted exponent of each.
#
# One core, one thread: run it pinned, e.g.
#   R_LIBS=build/r/lib taskset -c 12 Rscript bench/fit_bench.R [--quick] [--runs R] [--thresh T]
# --quick: a tenth of n and of the widest p, one run each, for CI (under a minute).
# The reading figures of bench/read_bench.sh follow (--reader NALT_FIT).
args <- commandArgs(trailingOnly = TRUE)
quick <- "--quick" %in% args
runs <- if ("--runs" %in% args) as.integer(args[which(args == "--runs") + 1]) else if (quick) 1L else 3L
suppressMessages({
  library(NALT)
  library(glmnet)
  library(VGAM)
})
scale_n <- if (quick) 10 else 1
nalt_thresh <- if ("--thresh" %in% args) as.numeric(args[which(args == "--thresh") + 1]) else 1e-8
tight_nalt <- 1e-13
peer_thresh <- 1e-12
tight_peer <- 1e-15

simulate <- function(n, p, K, seed) {
  set.seed(seed)
  m <- K - 1
  x <- matrix(rnorm(n * p), n, p, dimnames = list(NULL, paste0("x", seq_len(p))))
  B <- matrix(0, p, m)
  B[1:5, ] <- 0.5 * rnorm(5 * m)
  eta <- x %*% B
  stop <- matrix(runif(n * m), n, m) < plogis(eta)
  y <- apply(cbind(stop, TRUE), 1, function(s) which(s)[1])
  list(x = x, y = factor(y, levels = seq_len(K)))
}
# The median elapsed time of `runs` evaluations, and the last value.
timed <- function(f, times = runs) {
  seconds <- numeric(times)
  for (r in seq_len(times)) seconds[r] <- system.time(value <- f())[["elapsed"]]
  list(value = value, seconds = median(seconds))
}
# Coefficients, one column a level: intercepts then the p x (K - 1) matrix.
ours <- function(fit) {
  L <- length(fit$lambda)
  vapply(seq_len(L), function(l) c(fit$a0[, l], fit$beta[, , l]), numeric(nrow(fit$a0) * (1 + dim(fit$beta)[1])))
}
theirs <- function(g) rbind(g$a0, as.matrix(g$beta))
gap <- function(u, v) max(abs(u - v))

rows <- list()
row <- function(what, nalt, peer, self, peer_self, between, peer_name) {
  rows[[length(rows) + 1]] <<- data.frame(
    what = what, nalt = nalt, peer = peer, peer_name = peer_name,
    ratio = if (is.na(peer)) NA else nalt / peer,
    nalt_vs_tight = self, peer_vs_tight = peer_self, nalt_vs_peer = between)
}

lasso_row <- function(n, p, seed) {
  d <- simulate(n, p, 2, seed)
  y0 <- as.integer(d$y == "1")
  lambda <- glmnet(d$x, y0, family = "binomial", nlambda = 100)$lambda
  g <- timed(function() glmnet(d$x, y0, family = "binomial", lambda = lambda, thresh = peer_thresh, maxit = 1e7))
  gt <- glmnet(d$x, y0, family = "binomial", lambda = lambda, thresh = tight_peer, maxit = 1e7)
  f <- timed(function() sratio_path(d$x, d$y, penalty = "lasso", lambda = lambda, thresh = nalt_thresh))
  ft <- sratio_path(d$x, d$y, penalty = "lasso", lambda = lambda, thresh = tight_nalt)
  row(sprintf("K = 2 lasso, %d penalties, n = %g, p = %d", length(lambda), n, p), f$seconds, g$seconds,
      gap(ours(f$value), ours(ft)), gap(theirs(g$value), theirs(gt)), gap(ours(f$value), theirs(gt)), "glmnet")
  c(nalt = f$seconds, glmnet = g$seconds)
}

invisible(lasso_row(1e5 / scale_n, 20, 1))
invisible(lasso_row(1e5 / scale_n, 200, 2))
invisible(lasso_row(1e4 / scale_n, 2000 / scale_n, 3))

# A sparse design (Matrix's dgCMatrix, 2% non-zero), K = 2 lasso, against
# glmnet on the same sparse matrix.
sparse_row <- function(n, p, seed) {
  set.seed(seed)
  x <- Matrix::rsparsematrix(n, p, density = 0.02)
  colnames(x) <- paste0("x", seq_len(p))
  eta <- as.vector(x[, 1:5] %*% rep(1.5, 5))
  y <- factor(ifelse(runif(n) < plogis(eta), 1, 2))
  y0 <- as.integer(y == "1")
  lambda <- glmnet(x, y0, family = "binomial", nlambda = 100)$lambda
  g <- timed(function() glmnet(x, y0, family = "binomial", lambda = lambda, thresh = peer_thresh, maxit = 1e7))
  gt <- glmnet(x, y0, family = "binomial", lambda = lambda, thresh = tight_peer, maxit = 1e7)
  f <- timed(function() sratio_path(x, y, penalty = "lasso", lambda = lambda, thresh = nalt_thresh))
  ft <- sratio_path(x, y, penalty = "lasso", lambda = lambda, thresh = tight_nalt)
  row(sprintf("K = 2 lasso, sparse 2%%, %d penalties, n = %g, p = %d", length(lambda), n, p), f$seconds, g$seconds,
      gap(ours(f$value), ours(ft)), gap(theirs(g$value), theirs(gt)), gap(ours(f$value), theirs(gt)), "glmnet")
}
sparse_row(1e5 / scale_n, 500, 6)

# Group lasso, K = 4: no peer.
d <- simulate(1e5 / scale_n, 50, 4, 4)
f <- timed(function() sratio_path(d$x, d$y, nlambda = 100, thresh = nalt_thresh))
ft <- sratio_path(d$x, d$y, lambda = f$value$lambda, thresh = tight_nalt)
row(sprintf("group lasso, K = 4, 100 penalties, n = %g, p = 50", 1e5 / scale_n), f$seconds, NA,
    gap(ours(f$value), ours(ft)), NA, NA, "(none)")

# Unpenalised, K = 5, against VGAM.
d <- simulate(1e5 / scale_n, 20, 5, 5)
frame <- data.frame(y = factor(d$y, ordered = TRUE), d$x)
v <- timed(function() vglm(y ~ ., sratio(parallel = FALSE), data = frame,
                           control = vglm.control(epsilon = peer_thresh, maxit = 100)))
vt <- vglm(y ~ ., sratio(parallel = FALSE), data = frame, control = vglm.control(epsilon = tight_peer, maxit = 100))
# VGAM's Newton steps at epsilon 1e-12 land closer to the optimum than a
# bound of 1e-8 does: a tenth of it puts ours as close or closer.
unpenalised_thresh <- nalt_thresh / 10
f <- timed(function() sratio_path(d$x, d$y, lambda = 0, thresh = unpenalised_thresh))
ft <- sratio_path(d$x, d$y, lambda = 0, thresh = tight_nalt)
vgam_vector <- function(v) {
  cv <- coef(v)
  m <- nlevels(d$y) - 1
  terms <- c("(Intercept)", colnames(d$x))
  matrix(cv[paste0(rep(terms, each = m), ":", seq_len(m))], m)  # steps x terms
}
ours_matrix <- function(fit) rbind(fit$a0[, 1], fit$beta[, , 1])  # terms x steps
row(sprintf("unpenalised, K = 5, n = %g, p = 20 (thresh %g)", 1e5 / scale_n, unpenalised_thresh), f$seconds, v$seconds,
    gap(ours_matrix(f$value), ours_matrix(ft)), gap(vgam_vector(v$value), vgam_vector(vt)),
    gap(t(ours_matrix(f$value)), vgam_vector(vt)), "VGAM")

tab <- do.call(rbind, rows)
cat(sprintf("sratio_path() (thresh %g) against its peers (glmnet thresh %g, VGAM epsilon %g); median of %d run(s)\n",
            nalt_thresh, peer_thresh, peer_thresh, runs))
cat(sprintf("%-58s %9s %9s %-7s %7s  %-10s %-10s %-10s\n", "fit", "nalt s", "peer s", "peer", "ratio",
            "nalt-tight", "peer-tight", "nalt-peer"))
for (i in seq_len(nrow(tab))) {
  r <- tab[i, ]
  num <- function(v, f) if (is.na(v)) "-" else sprintf(f, v)
  cat(sprintf("%-58s %9.3f %9s %-7s %7s  %-10s %-10s %-10s\n", r$what, r$nalt, num(r$peer, "%.3f"), r$peer_name,
              num(r$ratio, "%.3f"), num(r$nalt_vs_tight, "%.1e"), num(r$peer_vs_tight, "%.1e"),
              num(r$nalt_vs_peer, "%.1e")))
}
cat("ratio: nalt's time over the peer's (for VGAM, its inverse is the speed-up)\n")

# Growth: K = 2 lasso paths (glmnet's, of up to 100 penalties), in n (p = 20) and in p.
growth <- function(label, sizes, make) {
  t <- t(vapply(seq_along(sizes), function(s) make(sizes[s], 10 + s), c(nalt = 0, glmnet = 0)))
  slope <- function(v) unname(coef(lm(log(v) ~ log(sizes)))[2])
  cat(sprintf("\ntime against %s (K = 2 lasso, glmnet's path of up to 100 penalties)\n", label))
  cat(sprintf("%10s %9s %9s\n", label, "nalt s", "glmnet s"))
  for (s in seq_along(sizes)) cat(sprintf("%10g %9.3f %9.3f\n", sizes[s], t[s, "nalt"], t[s, "glmnet"]))
  cat(sprintf("fitted exponent: nalt %.2f, glmnet %.2f\n", slope(t[, "nalt"]), slope(t[, "glmnet"])))
}
quiet_row <- function(n, p, seed) {
  keep <- rows
  out <- lasso_row(n, p, seed)
  rows <<- keep
  out
}
growth("n", c(1e4, 3e4, 1e5) / scale_n, function(n, seed) quiet_row(n, 20, seed))
growth("p", if (quick) c(20, 60, 200) else c(50, 200, 800), function(p, seed) quiet_row(1e4 / scale_n, p, seed))

# Reading files: bench/read_bench.sh in this run, nalt_fit's reading of a
# 374 MB CSV file (at --path 1) beside data.table::fread on one thread.
# --reader NALT_FIT (default build/examples/nalt_fit, not under --quick).
reader <- if ("--reader" %in% args) args[which(args == "--reader") + 1] else if (quick) "" else "build/examples/nalt_fit"
if (nzchar(reader) && file.exists(reader)) {
  here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
  cat("\nreading a CSV file (bench/read_bench.sh)\n")
  system2("sh", c(file.path(here, "read_bench.sh"), reader))
}
