# Data from a stopping-ratio model: covariates 1 .. 3 have an effect.
sim_sratio <- function(n, p, K, seed = 1) {
  set.seed(seed)
  x <- matrix(rnorm(n * p), n, p, dimnames = list(NULL, paste0("z", seq_len(p))))
  eta <- x[, 1:3, drop = FALSE] %*% matrix(c(0.9, -0.6, 0.4, 0.3, 0.2, -0.5, -0.4, 0.7, 0.1)[seq_len(3 * (K - 1))], 3)
  y <- apply(eta, 1, function(e) {
    s <- which(runif(K - 1) < plogis(e))
    if (length(s)) s[1] else K
  })
  list(x = x, y = factor(y, levels = seq_len(K)))
}

# The norm of the smallest subgradient of the objective at each level of
# fit, over its thresh, computed here from the coefficients alone (on the
# standardised scale, the ridge mix and penalty factors included): at
# most 1 where the documented bound holds.
optimality <- function(fit, x, codes, w = rep(1, nrow(x)), pf = NULL, alpha = 1, standardize = TRUE,
                       offset = 0) {
  w <- w / sum(w)
  mu <- colSums(w * x)
  s <- if (standardize) sqrt(colSums(w * sweep(x, 2, mu)^2)) else rep(1, ncol(x))
  z <- sweep(sweep(x, 2, mu), 2, s, "/")
  m <- nrow(fit$a0)
  vapply(seq_along(fit$lambda), function(l) {
    beta <- matrix(fit$beta[, , l], ncol = m)
    b <- beta * s
    a <- fit$a0[, l] + colSums(beta * mu)
    eta <- sweep(z %*% b, 2, a, "+") + offset
    pr <- plogis(eta)
    k <- matrix(0:(m - 1), nrow(eta), m, byrow = TRUE)
    r <- ifelse(k < codes, -pr, ifelse(k == codes, 1 - pr, 0)) * w
    sub <- colSums(r)^2
    G <- crossprod(z, r)
    units <- if (fit$penalty == "lasso") as.list(seq_along(G)) else
      lapply(unique(fit$groups), function(g) which(rep(fit$groups == g, m)))
    for (u in seq_along(units)) {
      t <- units[[u]]
      f <- if (is.null(pf)) 1 else if (fit$penalty == "lasso") pf[(t - 1) %% ncol(x) + 1] else pf[u]
      lam <- fit$lambda[l] * f
      bg <- b[t]
      gg <- G[t] - lam * (1 - alpha) * bg
      norm <- sqrt(sum(bg^2))
      edge <- lam * alpha * sqrt(length(t))
      sub <- c(sub, if (norm > 0) sum((gg - edge * bg / norm)^2) else max(0, sqrt(sum(gg^2)) - edge)^2)
    }
    sqrt(sum(sub)) / fit$data$thresh
  }, 0)
}
