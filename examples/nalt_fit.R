# The worked fit of nalt_fit.cpp for R users: a group-lasso penalised
# sequential (continuation-ratio) logit model fitted by proximal gradient
# descent (FISTA) along a path of penalty levels, with the functions of
# the NALT package doing the numerical steps.  The functions take the data
# as arguments; run as a script, it fits synthetic data.
#
#   Rscript nalt_fit.R [n] [p] [K] [seed] [plot.pdf]   (NALT installed, or on R_LIBS)
#
# As a library: source("nalt_fit.R"), then
#   path <- sratio_path(x, y)   # x numeric matrix, y categories 0 .. K-1
# gives one entry per penalty level: penalty, alpha (K-1 intercepts),
# beta (p x (K-1)), both on the original scale, norms (each covariate's
# coefficient norm, standardised), loglik, accuracy (training), iters;
# sratio_plot(path) draws the path.

library(NALT)

# The ratios (p before each observation's category, 1 - p at it, 0 after)
# and from them the gradient of the mean log-likelihood.
sratio_gradient <- function(z, y, alpha, beta) {
  n <- nrow(z)
  m <- length(alpha)
  eta <- sweep(z %*% beta, 2, alpha, "+")
  num <- exp(pmin(pmax(eta, -35), 35))
  den <- 1 + num
  ratio <- yseqlogconstructor(num, den, y)
  before <- outer(y, seq_len(m) - 1L, ">")
  grad <- matrix(ifelse(before, -ratio, ratio), n, m)
  list(eta = eta, num = num, den = den, gAlpha = colSums(grad) / n, gBeta = crossprod(z, grad) / n)
}

# Log-likelihood and training accuracy from sratio_gradient()'s result.
sratio_evaluate <- function(f, y) {
  n <- nrow(f$eta)
  m <- ncol(f$eta)
  k <- matrix(seq_len(m) - 1L, n, m, byrow = TRUE)
  terms <- ifelse(k < y, -log(f$den), ifelse(k == y, pmin(pmax(f$eta, -35), 35) - log(f$den), 0))
  loglik <- sum(rowCumsum(terms)[, m])
  prob <- cbind(1, rowCumprod(1 / f$den)) * cbind(f$num / f$den, 1)
  best <- maxRow(prob)
  predicted <- max.col(prob == best, ties.method = "first") - 1L
  c(loglik = loglik, accuracy = mean(predicted == y))
}

# The path for covariates x (n x p) and categories y (0 .. K-1, each seen).
# The covariates are standardised (variance with divisor n) and the
# penalty applies to the standardised coefficients; the results are on the
# original scale.  penalties: the levels, else nlevels from the top down to
# 2% of it.  Stops when no coefficient moves by more than tol relative to
# the largest (at least 1); warns, naming the level, at max_iter.
sratio_path <- function(x, y, penalties = NULL, nlevels = 8, lasso = FALSE, tol = 1e-10, max_iter = 100000) {
  x <- as.matrix(x)
  y <- as.integer(y)
  n <- nrow(x)
  p <- ncol(x)
  m <- max(y)
  mu <- colMeans(x)
  s <- sqrt(colMeans(sweep(x, 2, mu)^2))
  if (any(!(s > 0))) stop("constant covariate: ", paste(colnames(x)[!(s > 0)], collapse = ", "))
  z <- sweep(sweep(x, 2, mu), 2, s, "/")
  step <- 1 / (0.25 * max(eigen(crossprod(cbind(1, z)) / n, only.values = TRUE)$values))
  prox <- function(beta, level) {
    if (lasso) matrix(lassoC(as.vector(beta), step * level, rep(1, p * m))$betaNew, p, m)
    else lassoC(beta, step * level, rep(1, p))$betaNew
  }

  # The intercepts alone, exactly: the log odds of stopping at each step
  # among those who reach it.
  at <- tabulate(y + 1L, m + 1L)
  reach <- n - c(0, cumsum(at))[seq_len(m)]
  alpha <- log(at[seq_len(m)] / (reach - at[seq_len(m)]))
  beta <- matrix(0, p, m)
  if (is.null(penalties)) {
    g <- sratio_gradient(z, y, alpha, beta)$gBeta
    # The top, raised by 1e-9 of itself: rounding lets no covariate in.
    top <- (1 + 1e-9) * if (lasso) max(abs(g)) else max(sqrt(rowSums(g^2))) / sqrt(m)
    penalties <- top * 0.02^(seq(0, 1, length.out = nlevels))
  }

  ya <- alpha
  yb <- beta
  lapply(seq_along(penalties), function(l) {
    level <- penalties[l]
    tk <- 1
    converged <- FALSE
    it <- 0
    while (!converged && it < max_iter) {
      it <- it + 1
      f <- sratio_gradient(z, y, ya, yb)
      nb <- prox(yb + step * f$gBeta, level)
      na <- ya + step * f$gAlpha
      # A proximal gradient step of length step from y to x leaves the
      # optimality conditions at x met to within 2 |y - x| / step.
      converged <- 2 * sqrt(sum((yb - nb)^2) + sum((ya - na)^2)) / step <= tol
      # Momentum restarted whenever it points against the step just taken.
      against <- sum((yb - nb) * (nb - beta)) + sum((ya - na) * (na - alpha)) > 0
      tn <- if (against) 1 else (1 + sqrt(1 + 4 * tk^2)) / 2
      mom <- if (against) 0 else (tk - 1) / tn
      yb <<- nb + mom * (nb - beta)
      ya <<- na + mom * (na - alpha)
      beta <<- nb
      alpha <<- na
      tk <- tn
    }
    if (!converged) warning(sprintf("penalty %g (level %d) stopped at the iteration limit (%d)", level, l, max_iter))
    yb <<- beta
    ya <<- alpha
    e <- sratio_evaluate(sratio_gradient(z, y, alpha, beta), y)
    b <- beta / s
    dimnames(b) <- list(colnames(x), NULL)
    list(penalty = level, alpha = alpha - colSums(b * mu), beta = b, norms = sqrt(rowSums(beta^2)),
         loglik = e[["loglik"]], accuracy = e[["accuracy"]], iters = it)
  })
}

# The path plot of nalt_fit --plot, with base graphics: each covariate's
# coefficient norm (standardised covariates) against the penalty, on a log
# scale from the top of the path down; the levels above zero.
sratio_plot <- function(path, main = "sequential logit, group lasso") {
  path <- Filter(function(level) level$penalty > 0, path)
  penalty <- sapply(path, `[[`, "penalty")
  norms <- do.call(rbind, lapply(path, `[[`, "norms"))
  enters <- colSums(norms > 0) > 0
  matplot(penalty, norms[, enters, drop = FALSE], type = "l", lty = 1, log = "x", xlim = rev(range(penalty)),
          xlab = "penalty (log scale, from the top of the path down)",
          ylab = "coefficient norm (standardised covariates)", main = main)
  text(penalty[length(penalty)], norms[length(penalty), enters], rownames(path[[1]]$beta)[enters], pos = 4,
       cex = 0.7, xpd = TRUE)
}

if (sys.nframe() == 0L) {
  args <- commandArgs(trailingOnly = TRUE)
  n <- if (length(args) >= 1) as.integer(args[1]) else 2000L
  p <- if (length(args) >= 2) as.integer(args[2]) else 30L
  K <- if (length(args) >= 3) as.integer(args[3]) else 4L
  seed <- if (length(args) >= 4) as.integer(args[4]) else 1L

  m <- K - 1L
  set.seed(seed)
  x <- matrix(rnorm(n * p), n, p, dimnames = list(NULL, paste0("x", seq_len(p))))
  truth <- sample(p, min(8L, p))
  beta_true <- matrix(0, p, m)
  beta_true[truth, ] <- 0.6 * rnorm(length(truth) * m)
  alpha_true <- log(1 / (m - seq_len(m) + 1))
  eta_true <- sweep(x %*% beta_true, 2, alpha_true, "+")
  y <- apply(eta_true, 1, function(e) {
    stop <- which(runif(m) < 1 / (1 + exp(-e)))
    if (length(stop)) stop[1] - 1L else m
  })

  cat(sprintf("sequential logit, group lasso: n = %d, p = %d, K = %d, seed %d\n", n, p, K, seed))
  cat(sprintf("%10s %8s %8s %12s %9s %6s\n", "penalty", "active", "found", "loglik", "train acc", "iters"))
  path <- sratio_path(x, y)
  for (level in path) {
    on <- which(rowSums(level$beta != 0) > 0)
    cat(sprintf("%10.5f %8d %6d/%d %12.3f %9.3f %6d\n", level$penalty, length(on), length(intersect(on, truth)),
                length(truth), level$loglik, level$accuracy, level$iters))
  }
  # A fifth argument: the path plot, as a PDF file.
  if (length(args) >= 5) {
    pdf(args[5])
    sratio_plot(path)
    invisible(dev.off())
    cat(sprintf("path plot: %s (%d bytes)\n", args[5], file.size(args[5])))
  }
}
