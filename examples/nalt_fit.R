# The worked fit of nalt_fit.cpp for R users: a group-lasso penalised
# sequential (continuation-ratio) logit model fitted by proximal gradient
# descent (FISTA) along a path of penalty levels, with the functions of
# the NALT package doing the numerical steps.
#
#   Rscript nalt_fit.R [n] [p] [K] [seed]     (NALT installed, or on R_LIBS)

library(NALT)
args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args) >= 1) as.integer(args[1]) else 2000L
p <- if (length(args) >= 2) as.integer(args[2]) else 30L
K <- if (length(args) >= 3) as.integer(args[3]) else 4L
seed <- if (length(args) >= 4) as.integer(args[4]) else 1L

m <- K - 1L
set.seed(seed)
x <- matrix(rnorm(n * p), n, p)
truth <- sample(p, min(8L, p))
beta_true <- matrix(0, p, m)
beta_true[truth, ] <- 0.6 * rnorm(length(truth) * m)
alpha_true <- log(1 / (m - seq_len(m) + 1))
eta_true <- sweep(x %*% beta_true, 2, alpha_true, "+")
y <- apply(eta_true, 1, function(e) {
  stop <- which(runif(m) < 1 / (1 + exp(-e)))
  if (length(stop)) stop[1] - 1L else m
})
y <- as.integer(y)

# The ratios (p before each observation's category, 1 - p at it, 0 after)
# and from them the gradient of the mean log-likelihood.
model <- function(alpha, beta) {
  eta <- sweep(x %*% beta, 2, alpha, "+")
  num <- exp(pmin(pmax(eta, -35), 35))
  den <- 1 + num
  ratio <- yseqlogconstructor(num, den, y)
  before <- outer(y, seq_len(m) - 1L, ">")
  grad <- matrix(ifelse(before, -ratio, ratio), n, m)
  list(eta = eta, num = num, den = den, gAlpha = colSums(grad) / n, gBeta = crossprod(x, grad) / n)
}

evaluate <- function(f) {
  k <- matrix(seq_len(m) - 1L, n, m, byrow = TRUE)
  terms <- ifelse(k < y, -log(f$den), ifelse(k == y, pmin(pmax(f$eta, -35), 35) - log(f$den), 0))
  loglik <- sum(rowCumsum(terms)[, m])
  past <- rowCumprod(1 / f$den)
  reach <- cbind(1, past)
  stop <- cbind(f$num / f$den, 1)
  prob <- reach * stop
  best <- maxRow(prob)
  predicted <- max.col(prob == best, ties.method = "first") - 1L
  c(loglik = loglik, accuracy = mean(predicted == y))
}

step <- 1 / (0.25 * max(eigen(crossprod(cbind(1, x)) / n, only.values = TRUE)$values))
prox <- function(beta, level) lassoC(beta, step * level, rep(1, p))$betaNew

alpha <- rep(0, m); beta <- matrix(0, p, m)
for (it in 1:500) alpha <- alpha + step * model(alpha, beta)$gAlpha
g <- model(alpha, beta)$gBeta
top <- max(sqrt(rowSums(g^2))) / sqrt(m)

cat(sprintf("sequential logit, group lasso: n = %d, p = %d, K = %d, seed %d\n", n, p, K, seed))
cat(sprintf("%10s %8s %8s %12s %9s\n", "penalty", "active", "found", "loglik", "accuracy"))
ya <- alpha; yb <- beta
for (level in top * 0.02^(seq(0, 1, length.out = 8))) {
  tk <- 1
  for (it in 1:1000) {
    f <- model(ya, yb)
    nb <- prox(yb + step * f$gBeta, level)
    na <- ya + step * f$gAlpha
    tn <- (1 + sqrt(1 + 4 * tk^2)) / 2
    change <- max(abs(nb - beta), abs(na - alpha))
    yb <- nb + (tk - 1) / tn * (nb - beta)
    ya <- na + (tk - 1) / tn * (na - alpha)
    beta <- nb; alpha <- na; tk <- tn
    if (change < 1e-7) break
  }
  ya <- alpha; yb <- beta
  e <- evaluate(model(alpha, beta))
  on <- which(rowSums(beta != 0) > 0)
  cat(sprintf("%10.5f %8d %6d/%d %12.3f %9.3f\n", level, length(on), length(intersect(on, truth)),
              length(truth), e["loglik"], e["accuracy"]))
}
