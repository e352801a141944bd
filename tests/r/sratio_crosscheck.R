# The R package's sratio_path() at its default settings against VGAM, glm
# and glmnet on R's own data sets, frequency weights against the expanded
# rows, every level's optimality conditions, the command and the package
# on the same data, and cross-validation against cv.glmnet().  Sourced
# by fit_crosscheck.R, whose check(), tight and fit_program it uses.

# VGAM's coefficients as a (p + 1) x (K - 1) matrix like coef(fit, s).
vgam_matrix <- function(v, ours) {
  cv <- coef(v)
  out <- ours
  # VGAM names a coefficient "x:k", or "x" alone where there is one step.
  key <- function(r, k) if (ncol(ours) == 1L && !paste0(r, ":1") %in% names(cv)) r else paste0(r, ":", k)
  for (r in rownames(ours)) for (k in seq_len(ncol(ours))) out[r, k] <- cv[key(r, k)]
  if (anyNA(out)) stop("VGAM has no coefficient for ", rownames(out)[which(is.na(out), arr.ind = TRUE)[1, 1]])
  out
}
unpenalised <- function(what, fit, v) {
  ours <- coef(fit, s = 0)
  check(paste("sratio_path()", what, "against VGAM sratio"), max(abs(ours - vgam_matrix(v, ours))))
  invisible(ours)
}

# pneumo: counts per exposure time, as weights.
pn <- VGAM::pneumo
pn_long <- data.frame(let = rep(log(pn$exposure.time), 3),
                      y = factor(rep(c("normal", "mild", "severe"), each = nrow(pn)),
                                 levels = c("normal", "mild", "severe")),
                      w = c(pn$normal, pn$mild, pn$severe))
v <- vglm(cbind(normal, mild, severe) ~ let, sratio(parallel = FALSE),
          data = transform(pn, let = log(exposure.time)), control = tight)
unpenalised("pneumo, weights", sratio_path(y ~ let, data = pn_long, weights = w, lambda = 0), v)

# housing: one row per cell with its count in Freq; the expanded rows.
hs <- MASS::housing
v <- vglm(Sat ~ Infl + Type + Cont, sratio(parallel = FALSE), data = hs, weights = Freq, control = tight)
fit_w <- sratio_path(Sat ~ Infl + Type + Cont, data = hs, weights = Freq, lambda = 0)
ours <- unpenalised("housing, weights = Freq", fit_w, v)
check("sratio_path() housing deviance against VGAM's (relative)",
      abs(fit_w$deviance - deviance(v)) / deviance(v))
check("sratio_path() housing predict(type = 'response') against VGAM's fitted()",
      max(abs(predict(fit_w, newdata = hs, s = 0, type = "response") - fitted(v))))
expanded <- hs[rep(seq_len(nrow(hs)), hs$Freq), ]
fit_x <- sratio_path(Sat ~ Infl + Type + Cont, data = expanded, lambda = 0)
check("housing: weights = Freq against the expanded rows (1e-8)", max(abs(coef(fit_x, s = 0) - ours)), 1e-8)
path_w <- sratio_path(Sat ~ Infl + Type + Cont, data = hs, weights = Freq)
path_x <- sratio_path(Sat ~ Infl + Type + Cont, data = expanded)
check("housing group-lasso path: weights against the expanded rows (1e-8)",
      max(abs(path_w$lambda - path_x$lambda) / path_w$lambda, abs(coef(path_w) - coef(path_x))), 1e-8)

# Pima.tr and infert, K = 2, against glm (the fit is of the first level).
glm_matrix <- function(g) -matrix(coef(g), ncol = 1, dimnames = list(names(coef(g)), NULL))
pima <- MASS::Pima.tr
fit <- sratio_path(type ~ ., data = pima, lambda = 0)
g <- glm(type ~ ., binomial, data = pima, control = glm.control(epsilon = 1e-14, maxit = 100))
check("sratio_path() Pima.tr against glm", max(abs(coef(fit, s = 0) - glm_matrix(g))))
check("sratio_path() Pima.tr deviance and null deviance against glm's (relative)",
      max(abs(c(fit$deviance, fit$nulldev) - c(deviance(g), g$null.deviance)) / deviance(g)))
v <- vglm(type ~ ., sratio(parallel = FALSE), data = pima, control = tight)
unpenalised("Pima.tr", fit, v)
inf <- datasets::infert
fit <- sratio_path(factor(case) ~ education + age + parity + induced + spontaneous, data = inf, lambda = 0)
v <- vglm(factor(case) ~ education + age + parity + induced + spontaneous, sratio(parallel = FALSE), data = inf,
          control = tight)
unpenalised("infert, a factor covariate", fit, v)
check("sratio_path() infert predict(type = 'response') against VGAM's fitted()",
      max(abs(predict(fit, newdata = inf, s = 0, type = "response") - fitted(v))))

# K = 2 lasso path against glmnet at glmnet's own penalties, with and
# without weights (glmnet's binomial model is of the second level).
x <- model.matrix(type ~ . - 1, pima)
y <- pima$type
for (weighted in c(FALSE, TRUE)) {
  w <- if (weighted) rep(c(1, 2, 3), length.out = nrow(x)) else NULL
  gl <- glmnet(x, y, family = "binomial", weights = w, thresh = 1e-14, maxit = 1e7)
  fit <- sratio_path(x, y, weights = w, penalty = "lasso", lambda = gl$lambda)
  ours <- coef(fit)[, 1, ]
  theirs <- -as.matrix(coef(gl))
  check(sprintf("K = 2 lasso path (%d levels), %s, against glmnet", length(gl$lambda),
                if (weighted) "weighted" else "unweighted"), max(abs(ours - theirs)))
}

# Every level's optimality conditions, on the standardised scale: the
# intercepts' gradient vanishes; a group in the model has gradient
# lambda * pf * sqrt(size) * beta / |beta|, one out of it a gradient no
# longer than lambda * pf * sqrt(size).  The smallest subgradient's norm
# must be within the documented bound, thresh.
kkt <- function(fit, x, codes, w = rep(1, nrow(x)), pf = NULL) {
  w <- w / sum(w)
  mu <- colSums(w * x)
  s <- sqrt(colSums(w * sweep(x, 2, mu)^2))
  z <- sweep(sweep(x, 2, mu), 2, s, "/")
  m <- nrow(fit$a0)
  worst <- 0
  for (l in seq_along(fit$lambda)) {
    b <- matrix(fit$beta[, , l], ncol = m) * s
    a <- fit$a0[, l] + colSums(matrix(fit$beta[, , l], ncol = m) * mu)
    eta <- sweep(z %*% b, 2, a, "+")
    pr <- plogis(eta)
    k <- matrix(0:(m - 1), nrow(eta), m, byrow = TRUE)
    r <- ifelse(k < codes, -pr, ifelse(k == codes, 1 - pr, 0)) * w
    sub <- colSums(r)^2
    G <- crossprod(z, r)
    for (g in unique(fit$groups)) {
      j <- which(fit$groups == g)
      bound <- fit$lambda[l] * (if (is.null(pf)) 1 else pf[g]) * sqrt(length(j) * m)
      bg <- b[j, , drop = FALSE]
      norm <- sqrt(sum(bg^2))
      sub <- c(sub, if (norm > 0) sum((G[j, ] - bound * bg / norm)^2) else max(0, sqrt(sum(G[j, ]^2)) - bound)^2)
    }
    worst <- max(worst, sqrt(sum(sub)) / fit$data$thresh)
  }
  worst
}
hx <- model.matrix(Sat ~ Infl + Type + Cont, hs)[, -1]
hy <- as.integer(hs$Sat) - 1L
check("housing group-lasso path, every level: optimality bound / thresh (at most 1)",
      kkt(path_w, hx, hy, hs$Freq), 1)
set.seed(3)
sim <- function(n, p, K) {
  x <- matrix(rnorm(n * p), n, p, dimnames = list(NULL, paste0("z", 1:p)))
  eta <- x[, 1:3] %*% matrix(rnorm(3 * (K - 1)), 3)
  y <- apply(eta, 1, function(e) { s <- which(runif(K - 1) < plogis(e)); if (length(s)) s[1] else K })
  list(x = x, y = factor(y, levels = 1:K))
}
d <- sim(800, 10, 4)
pf <- c(0, rep(1, 4), rep(2, 5))
fit <- sratio_path(d$x, d$y, penalty.factor = pf, nlambda = 30)
check("synthetic K = 4 group path with penalty factors, every level: bound / thresh",
      kkt(fit, d$x, as.integer(d$y) - 1L, pf = pf), 1)

# The command and the package on the same data: the same path to 1e-12.
# The file's numbers are exact in decimal, so both read the same values.
d$x <- round(d$x, 3)
csv <- tempfile(fileext = ".csv")
coef_csv <- tempfile(fileext = ".csv")
write.csv(data.frame(y = d$y, d$x), csv)
out <- system2(fit_program, c("--data", csv, "--response", "y", "--coef", coef_csv), stdout = TRUE, stderr = TRUE)
if (!is.null(attr(out, "status"))) stop(paste(out, collapse = "\n"))
co <- read.csv(coef_csv, colClasses = c(category = "character", term = "character"))
fit <- sratio_path(d$x, d$y, nlambda = 20, lambda.min.ratio = 0.02)
ours <- coef(fit)
theirs <- array(NA_real_, dim(ours), dimnames(ours))
for (r in seq_len(nrow(co))) theirs[co$term[r], co$category[r], co$level[r]] <- co$value[r]
check("nalt_fit and sratio_path() on one file: the same path (1e-12)",
      max(abs(ours - theirs), abs(fit$lambda - unique(co$penalty))), 1e-12)

# cv_sratio_path() against cv.glmnet(): K = 2, the lasso at glmnet's
# penalties, the same folds, with and without weights.  Deviance, class
# and Brier are glmnet's "deviance", "class" and "mse" of the binomial
# model (its deviance clamps probabilities to [1e-5, 1 - 1e-5], not
# reached here); cvsd and the two chosen penalties are glmnet's rules.
set.seed(4)
foldid <- sample(rep_len(1:5, nrow(x)))
measures <- c(deviance = "deviance", class = "class", brier = "mse")
for (weighted in c(FALSE, TRUE)) {
  w <- if (weighted) rep(c(1, 2, 3), length.out = nrow(x)) else NULL
  gl <- glmnet(x, y, family = "binomial", weights = w, thresh = 1e-14, maxit = 1e7)
  for (m in names(measures)) {
    theirs <- cv.glmnet(x, y, family = "binomial", weights = w, lambda = gl$lambda, foldid = foldid,
                        type.measure = measures[[m]], thresh = 1e-14, maxit = 1e7)
    ours <- cv_sratio_path(x, y, weights = w, penalty = "lasso", lambda = gl$lambda, foldid = foldid,
                           type.measure = m)
    check(sprintf("cv_sratio_path() %s%s: cvm, cvsd against cv.glmnet", m, if (weighted) ", weighted" else ""),
          max(abs(ours$cvm - theirs$cvm), abs(ours$cvsd - theirs$cvsd)))
    check(sprintf("cv_sratio_path() %s%s: lambda.min, lambda.1se as cv.glmnet's", m,
                  if (weighted) ", weighted" else ""),
          max(abs(c(ours$lambda.min, ours$lambda.1se) - c(theirs$lambda.min, theirs$lambda.1se))), 0)
  }
}
