# Cross-validation of sratio_path(): cv_sratio_path() and its methods.
# The fold ids are drawn once, in the calling session; each fold's fit is
# deterministic and runs through future.apply::future_lapply() when that
# package is installed (so on whatever future::plan() is in force), else
# through lapply(): the numbers are the same either way.

cv_sratio_path <- function(x, ...) UseMethod("cv_sratio_path")

cv_measures <- c(deviance = "Deviance", class = "Misclassification Error", brier = "Brier Score")

cv_sratio_path.default <- function(x, y, weights = NULL, offset = NULL, lambda = NULL, ..., nfolds = 10,
                                   foldid = NULL, type.measure = c("deviance", "class", "brier")) {
  call <- match.call()
  type.measure <- match.arg(type.measure)
  dots <- list(...)
  full <- sratio_path.default(x, y, weights = weights, offset = offset, lambda = lambda, ...)
  full$call <- call
  d <- full$data
  n <- nrow(d$x)
  w <- if (is.null(d$weights)) rep(1, n) else d$weights
  levels <- full$levels
  codes <- d$y
  foldid <- cv_folds(codes, w, levels, nfolds, foldid)
  nfolds <- max(foldid)
  yf <- factor(levels[codes + 1L], levels = levels)
  args <- list(x = d$x, y = yf, weights = d$weights, offset = d$offset, lambda = full$lambda, dots = dots,
               foldid = foldid, type.measure = type.measure)
  out <- cv_summary(cv_losses(args), w, foldid, full$lambda)
  structure(c(list(lambda = full$lambda, cvm = out$cvm, cvsd = out$cvsd, cvup = out$cvm + out$cvsd,
                   cvlo = out$cvm - out$cvsd, nzero = full$df, name = cv_measures[type.measure],
                   sratio.fit = full, foldid = foldid, type.measure = type.measure, call = call),
              cv_choose(full$lambda, out$cvm, out$cvsd)),
            class = "cv_sratio_path")
}

cv_sratio_path.formula <- function(formula, data, weights, subset, na.action, groups = c("term", "column"), ...,
                                   offset, nfolds = 10, foldid = NULL,
                                   type.measure = c("deviance", "class", "brier")) {
  call <- match.call()
  # One design for the full fit and every fold: the same columns and levels.
  d <- sratio_design(match.call(expand.dots = FALSE), parent.frame(), match.arg(groups))
  cv <- cv_sratio_path.default(d$x, d$y, weights = d$weights, offset = d$offset, groups = d$groups, ...,
                               nfolds = nfolds, foldid = foldid, type.measure = type.measure)
  cv$call <- call
  cv$sratio.fit <- sratio_formula_fit(cv$sratio.fit, d, call)
  cv
}

# The fold of each observation, 1 .. nfolds: foldid as given (its distinct
# values numbered in order), or drawn stratified by the category.  Every
# fold's training set must hold each category with a positive weight.
cv_folds <- function(codes, w, levels, nfolds, foldid) {
  n <- length(codes)
  K <- length(levels)
  if (is.null(foldid)) {
    if (!is.numeric(nfolds) || length(nfolds) != 1L || is.na(nfolds) || nfolds != round(nfolds) || nfolds < 2)
      stop("'nfolds' must be a whole number of at least 2", call. = FALSE)
    counts <- tabulate(codes[w > 0] + 1L, K)
    small <- which.min(counts)
    if (nfolds > counts[small])
      stop("'nfolds' is ", nfolds, " but category ", sQuote(levels[small], FALSE), " has ", counts[small],
           " observation", if (counts[small] != 1) "s", if (any(w <= 0)) " of positive weight",
           ": with folds stratified by the response, 'nfolds' must be at most the smallest category's count",
           call. = FALSE)
    # Sorted by category (the positive weights first, in random order) and
    # dealt out in turn: each category spreads evenly over the folds, and
    # the folds' sizes differ by at most 1.
    ord <- order(codes, w <= 0, sample.int(n))
    foldid <- integer(n)
    foldid[ord] <- sample.int(nfolds)[rep_len(seq_len(nfolds), n)]
    return(foldid)
  }
  if (length(foldid) != n || anyNA(foldid) || !(is.numeric(foldid) || is.factor(foldid)))
    stop("'foldid' must give a fold to each of the ", n, " observations", call. = FALSE)
  ids <- sort(unique(foldid))
  if (length(ids) < 2L) stop("'foldid' must name at least 2 folds", call. = FALSE)
  foldid <- match(foldid, ids)
  for (f in seq_along(ids)) {
    train <- foldid != f & w > 0
    gone <- which(tabulate(codes[train] + 1L, K) == 0L)
    if (length(gone))
      stop("fold ", ids[f], " holds every observation", if (any(w <= 0)) " of positive weight",
           " of category ", paste(sQuote(levels[gone], FALSE), collapse = ", "),
           ": its training set lacks that category; spread each category over at least 2 folds", call. = FALSE)
    if (!any(foldid == f & w > 0)) stop("fold ", ids[f], " holds no observation of positive weight", call. = FALSE)
  }
  foldid
}

# The measure of every observation (rows) at every penalty (columns), each
# from the fit of the folds without it: the folds through future_lapply()
# on the plan in force, or through lapply().
cv_losses <- function(args, parallel = requireNamespace("future.apply", quietly = TRUE)) {
  nfolds <- max(args$foldid)
  losses <- if (parallel) {
    # The folds' fits draw no random numbers: no seeds are needed.
    future.apply::future_lapply(seq_len(nfolds), cv_fold, args = args, future.seed = FALSE)
  } else {
    lapply(seq_len(nfolds), cv_fold, args = args)
  }
  loss <- matrix(0, length(args$foldid), length(args$lambda))
  for (f in seq_len(nfolds)) loss[args$foldid == f, ] <- losses[[f]]
  loss
}

# One fold: the fit of the other folds at the full data's penalties, and
# the measure of each held-out observation at each penalty (rows: the
# fold's observations in order, columns: the penalties).
cv_fold <- function(f, args) {
  test <- args$foldid == f
  train <- !test
  sub <- function(v) if (is.null(v)) NULL else if (is.matrix(v)) v[train, , drop = FALSE] else v[train]
  fit <- tryCatch(withCallingHandlers(
    do.call(sratio_path.default, c(list(args$x[train, , drop = FALSE], args$y[train], weights = sub(args$weights),
                                        offset = sub(args$offset), lambda = args$lambda), args$dots)),
    warning = function(w) {
      warning("fold ", f, ": ", conditionMessage(w), call. = FALSE)
      invokeRestart("muffleWarning")
    }),
    error = function(e) stop("fold ", f, ": ", conditionMessage(e), call. = FALSE))
  x <- args$x[test, , drop = FALSE]
  codes <- as.integer(args$y[test]) - 1L
  off <- if (is.null(args$offset)) 0 else args$offset[test, , drop = FALSE]
  m <- nrow(fit$a0)
  vapply(seq_along(fit$lambda), function(l) {
    eta <- as.matrix(x %*% matrix(fit$beta[, , l], ncol = m)) + rep(fit$a0[, l], each = nrow(x)) + off
    cv_loss(eta, codes, args$type.measure)
  }, numeric(nrow(x)))
}

# The measure of each observation from its linear predictors (n x (K - 1))
# and its category (0-based).  Deviance: -2 log P(Y = y), from the logs of
# the step probabilities; class: 1 where the most likely category (the
# first of the row's maxima) is not y; brier: sum_k (P(Y = k) - [y = k])^2.
cv_loss <- function(eta, codes, type) {
  n <- nrow(eta)
  m <- ncol(eta)
  if (type == "deviance") {
    k <- matrix(seq_len(m) - 1L, n, m, byrow = TRUE)
    logs <- ifelse(k < codes, stats::plogis(-eta, log.p = TRUE),
                   ifelse(k == codes, stats::plogis(eta, log.p = TRUE), 0))
    return(-2 * rowSums(logs))
  }
  prob <- sratio_probabilities(eta)
  if (type == "class") {
    best <- maxRow(prob)
    return(as.double(max.col(prob == best, ties.method = "first") != codes + 1L))
  }
  hit <- matrix(0, n, m + 1L)
  hit[cbind(seq_len(n), codes + 1L)] <- 1
  rowSums((prob - hit)^2)
}

# cvm, the weighted mean of the measure over all held-out observations,
# and cvsd, the weighted standard deviation of the folds' weighted means
# (each fold weighted by its total weight) over sqrt(nfolds - 1).
cv_summary <- function(loss, w, foldid, lambda) {
  nfolds <- max(foldid)
  fw <- vapply(seq_len(nfolds), function(f) sum(w[foldid == f]), 0)
  means <- t(vapply(seq_len(nfolds), function(f) colSums(w[foldid == f] * loss[foldid == f, , drop = FALSE]),
                    numeric(length(lambda)))) / fw
  means <- matrix(means, nfolds, length(lambda))
  cvm <- colSums(w * loss) / sum(w)
  cvsd <- sqrt(colSums(fw * sweep(means, 2, cvm)^2) / sum(fw) / (nfolds - 1))
  list(cvm = cvm, cvsd = cvsd)
}

# lambda.min: the largest penalty at which cvm is least; lambda.1se: the
# largest penalty whose cvm is at most that least cvm plus its cvsd.
cv_choose <- function(lambda, cvm, cvsd) {
  ok <- !is.na(cvm)
  if (!any(ok)) stop("the cross-validated measure is missing at every penalty", call. = FALSE)
  least <- min(cvm[ok])
  imin <- which(ok & cvm <= least)
  imin <- imin[which.max(lambda[imin])]
  i1se <- which(ok & cvm <= least + cvsd[imin])
  i1se <- i1se[which.max(lambda[i1se])]
  list(lambda.min = lambda[imin], lambda.1se = lambda[i1se], index = c(min = imin, `1se` = i1se))
}

# The penalty that s names: "lambda.1se", "lambda.min" or a number.
cv_s <- function(object, s) {
  if (is.character(s)) {
    s <- match.arg(s, c("lambda.1se", "lambda.min"))
    return(object[[s]])
  }
  s
}

coef.cv_sratio_path <- function(object, s = c("lambda.1se", "lambda.min"), ...)
  stats::coef(object$sratio.fit, s = cv_s(object, s), ...)

predict.cv_sratio_path <- function(object, newx, s = c("lambda.1se", "lambda.min"), ...)
  stats::predict(object$sratio.fit, newx, s = cv_s(object, s), ...)

print.cv_sratio_path <- function(x, digits = max(3, getOption("digits") - 3), ...) {
  cat("\nCall: ", deparse(x$call), "\n\n", sep = "")
  cat("Measure:", x$name, "\n\n")
  i <- x$index
  out <- data.frame(Lambda = signif(x$lambda[i], digits), Index = i, Measure = signif(x$cvm[i], digits),
                    SE = signif(x$cvsd[i], digits), Nonzero = x$nzero[i], row.names = c("min", "1se"))
  print(out)
  invisible(x)
}

plot.cv_sratio_path <- function(x, sign.lambda = 1, ...) {
  keep <- x$lambda > 0
  if (!any(keep)) stop("no level has a penalty above 0 to plot against", call. = FALSE)
  lam <- sign.lambda * log(x$lambda[keep])
  up <- x$cvup[keep]
  lo <- x$cvlo[keep]
  graphics::plot(lam, x$cvm[keep], type = "n", ylim = range(c(up, lo), finite = TRUE),
                 xlab = if (sign.lambda < 0) expression(-log(lambda)) else expression(log(lambda)),
                 ylab = x$name, ...)
  # The error bars: cvlo to cvup, with short caps.
  cap <- 0.01 * diff(range(lam))
  graphics::segments(lam, lo, lam, up, col = "darkgrey")
  graphics::segments(lam - cap, up, lam + cap, up, col = "darkgrey")
  graphics::segments(lam - cap, lo, lam + cap, lo, col = "darkgrey")
  graphics::points(lam, x$cvm[keep], pch = 20, col = "red")
  graphics::axis(3, at = lam, labels = x$nzero[keep], tick = FALSE, line = 0)
  for (v in c(x$lambda.min, x$lambda.1se)) if (v > 0) graphics::abline(v = sign.lambda * log(v), lty = 3)
  invisible(x)
}
