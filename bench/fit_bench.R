# The worked fit beside the R packages users would fit the same model with,
# on the same data, one run each (wall time, the CSV file read included
# for nalt_fit):
# - the K = 2 lasso path at n = 1e5, p = 20, against glmnet over glmnet's
#   own 20 penalties, at glmnet's default tolerance and at a tight one;
# - the unpenalised fit at n = 1e5, p = 20, K = 4, against VGAM's
#   vglm(sratio(parallel = FALSE)), at its defaults and at a tight tolerance.
# Each line gives the largest coefficient difference.
#
#   Rscript bench/fit_bench.R path/to/nalt_fit [n]
args <- commandArgs(trailingOnly = TRUE)
fit_program <- args[1]
n <- if (length(args) >= 2) as.integer(args[2]) else 100000L
suppressMessages({
  library(glmnet)
  library(VGAM)
})

simulate <- function(n, p, K, seed) {
  set.seed(seed)
  m <- K - 1
  x <- matrix(rnorm(n * p), n, p, dimnames = list(NULL, paste0("x", seq_len(p))))
  B <- matrix(0, p, m)
  B[1:5, ] <- 0.5 * rnorm(5 * m)
  eta <- x %*% B
  u <- matrix(runif(n * m), n, m)
  stop <- u < plogis(eta)
  y <- apply(cbind(stop, TRUE), 1, function(s) which(s)[1] - 1L)
  list(x = x, y = y)
}
timed <- function(expr) {
  t <- system.time(value <- expr)[["elapsed"]]
  list(value = value, seconds = t)
}
nalt <- function(d, extra) {
  csv <- tempfile(fileext = ".csv")
  coef <- tempfile(fileext = ".csv")
  write.csv(data.frame(y = d$y, d$x), csv, row.names = FALSE)
  r <- timed(system2(fit_program, c("--data", csv, "--response", "y", "--coef", coef, extra), stdout = TRUE))
  co <- read.csv(coef)
  list(coef = co, seconds = r$seconds)
}
line <- function(what, seconds, difference = NA) {
  cat(sprintf("%-58s %8.2f s  %s\n", what, seconds,
              if (is.na(difference)) "" else sprintf("max |difference| %.2g", difference)))
}

cat(sprintf("n = %d, p = 20, one run each\n", n))
d <- simulate(n, 20, 2, 1)
y0 <- as.integer(d$y == 0)
g0 <- timed(glmnet(d$x, y0, family = "binomial", nlambda = 20))
penalties <- g0$value$lambda
ours <- nalt(d, c("--lasso", "--penalties", paste(penalties, collapse = ",")))
gt <- timed(glmnet(d$x, y0, family = "binomial", lambda = penalties, thresh = 1e-14, maxit = 1e7))
diff_to <- function(g) {
  b <- as.matrix(coef(g))
  max(sapply(seq_along(penalties), function(l) {
    at <- ours$coef[ours$coef$level == l, ]
    max(abs(at$value[match(rownames(b), at$term)] - b[, l]))
  }))
}
line("K = 2 lasso path, 20 penalties: nalt_fit --lasso", ours$seconds)
line("  glmnet, default thresh (1e-7)", g0$seconds, diff_to(g0$value))
line("  glmnet, thresh 1e-14", gt$seconds, diff_to(gt$value))

d <- simulate(n, 20, 4, 2)
frame <- data.frame(y = factor(d$y, ordered = TRUE), d$x)
ours <- nalt(d, c("--penalties", "0"))
v0 <- timed(vglm(y ~ ., sratio(parallel = FALSE), data = frame))
vt <- timed(vglm(y ~ ., sratio(parallel = FALSE), data = frame, control = vglm.control(epsilon = 1e-14, maxit = 100)))
diff_v <- function(v) {
  cv <- coef(v)
  key <- paste0(ours$coef$term, ":", ours$coef$category + 1)
  max(abs(ours$coef$value[match(names(cv), key)] - cv))
}
line("unpenalised, K = 4: nalt_fit --penalties 0", ours$seconds)
line("  VGAM vglm(sratio), defaults", v0$seconds, diff_v(v0$value))
line("  VGAM vglm(sratio), epsilon 1e-14", vt$seconds, diff_v(vt$value))
