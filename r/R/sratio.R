# Penalised stopping-ratio (sequential logit) models along a path of
# penalties: sratio_path() and its methods.  The fit itself is the engine
# in C++ (fit/sratio.cpp, through src/fit_r.cpp); this file turns R's
# objects into its arguments and its results into an "sratio_path".

sratio_path <- function(x, ...) UseMethod("sratio_path")

# The response as 0-based codes and its levels: a factor (its levels are
# the ordered categories) or numbers (their sorted distinct values).
sratio_response <- function(y, weights = NULL) {
  if (is.factor(y)) {
    levels <- levels(y)
    codes <- as.integer(y) - 1L
  } else if (is.numeric(y) || is.logical(y)) {
    if (is.matrix(y) && ncol(y) != 1L) stop("'y' must be a vector or a factor, not a matrix", call. = FALSE)
    y <- as.vector(y)
    values <- sort(unique(y[!is.na(y)]))
    levels <- as.character(values)
    codes <- match(y, values) - 1L
  } else {
    stop("'y' must be a factor or a vector of numbers, not ", class(y)[1], call. = FALSE)
  }
  if (anyNA(codes)) stop("'y' has missing values (observation ", which(is.na(codes))[1], ")", call. = FALSE)
  if (length(levels) < 2L) stop("'y' has ", length(levels), " category: at least 2 are needed", call. = FALSE)
  w <- if (is.null(weights)) rep(1, length(codes)) else weights
  seen <- vapply(seq_along(levels) - 1L, function(k) any(codes == k & w > 0), logical(1))
  if (!all(seen))
    stop("category ", paste(sQuote(levels[!seen], FALSE), collapse = ", "), " of 'y' has no observations",
         if (!is.null(weights)) " of positive weight", "; drop it (droplevels()) or merge it", call. = FALSE)
  list(codes = codes, levels = levels)
}

sratio_path.default <- function(x, y, weights = NULL, penalty = c("group", "lasso"), lambda = NULL, nlambda = 100,
                                lambda.min.ratio = if (n > p) 1e-4 else 1e-2, penalty.factor = NULL,
                                standardize = TRUE, thresh = 1e-10, maxit = 1e5, offset = NULL, alpha = 1,
                                groups = NULL, ...) {
  call <- match.call()
  penalty <- match.arg(penalty)
  if (length(list(...))) stop("unused argument(s): ", paste(names(list(...)), collapse = ", "), call. = FALSE)
  if (inherits(x, "data.frame")) x <- as.matrix(x)
  x <- sratio_x(x)
  n <- nrow(x)
  p <- ncol(x)
  if (n < 1L) stop("'x' has no rows", call. = FALSE)
  if (if (is.matrix(x)) anyNA(x) else anyNA(x@x)) {
    bad <- if (is.matrix(x)) which(colSums(is.na(x)) > 0)[1] else findInterval(which(is.na(x@x))[1] - 1L, x@p)
    stop("'x' has missing values in column ", if (is.null(colnames(x))) bad else sQuote(colnames(x)[bad], FALSE),
         call. = FALSE)
  }
  if (NROW(y) != n) stop("'y' has ", NROW(y), " observations, 'x' has ", n, " rows", call. = FALSE)
  if (!is.null(weights)) {
    if (!is.numeric(weights) || length(weights) != n)
      stop("'weights' must be ", n, " numbers, one per observation", call. = FALSE)
    if (anyNA(weights) || any(!is.finite(weights)) || any(weights < 0))
      stop("'weights' must be finite and at least 0", call. = FALSE)
    weights <- as.double(weights)
  }
  r <- sratio_response(y, weights)
  K <- length(r$levels)
  m <- K - 1L
  cn <- colnames(x)
  if (is.null(cn)) cn <- rep("", p)
  cn[cn == ""] <- paste0("V", seq_len(p))[cn == ""]
  if (is.null(groups)) groups <- seq_len(p)
  if (length(groups) != p) stop("'groups' must have one entry per column of 'x'", call. = FALSE)
  group.names <- if (is.character(groups) || is.factor(groups)) unique(as.character(groups)) else
    if (anyDuplicated(groups)) paste0("group", seq_along(unique(groups))) else cn[order(unique(groups))]
  groups <- as.integer(factor(groups, levels = unique(groups)))
  G <- if (penalty == "lasso") p else max(c(0L, groups))
  if (is.null(penalty.factor)) penalty.factor <- rep(1, G)
  if (!is.numeric(penalty.factor) || length(penalty.factor) != G || anyNA(penalty.factor) ||
      any(penalty.factor < 0))
    stop("'penalty.factor' must be ", G, " numbers of at least 0, one per ",
         if (penalty == "lasso") "column" else "group", call. = FALSE)
  if (!is.null(offset)) {
    if (!is.numeric(offset) || !(length(offset) == n || (is.matrix(offset) && all(dim(offset) == c(n, m)))))
      stop("'offset' must be a vector of ", n, " numbers or a ", n, " x ", m, " matrix", call. = FALSE)
    if (anyNA(offset)) stop("'offset' has missing values", call. = FALSE)
    offset <- matrix(as.double(offset), n, m)
  }
  if (!is.null(lambda)) {
    if (!is.numeric(lambda) || !length(lambda) || anyNA(lambda) || any(lambda < 0))
      stop("'lambda' must be numbers of at least 0", call. = FALSE)
    lambda <- as.double(lambda)
  }
  if (!is.numeric(alpha) || length(alpha) != 1L || !(alpha > 0 && alpha <= 1))
    stop("'alpha' must be one number in (0, 1]", call. = FALSE)
  fit <- sratio_engine(x, r$codes, weights, offset, groups, penalty.factor, lambda, nlambda, lambda.min.ratio,
                       alpha, penalty == "lasso", standardize, thresh, maxit, cn, r$levels)
  fit$call <- call
  fit$levels <- r$levels
  fit$penalty <- penalty
  fit$alpha <- alpha
  fit$groups <- groups
  fit$group.names <- if (penalty == "lasso") cn else group.names
  fit$nobs <- n
  fit$data <- list(x = x, y = r$codes, weights = weights, offset = offset, penalty.factor = penalty.factor,
                   standardize = standardize, thresh = thresh, maxit = maxit, lambda.min.ratio = lambda.min.ratio)
  sratio_warnings(fit)
  fit
}

# x as the engine takes it: a numeric matrix of doubles, or a sparse
# matrix of the Matrix package as a "dgCMatrix" (compressed columns),
# which stays sparse; the package's dense matrices become R's.
sratio_x <- function(x) {
  if (inherits(x, "Matrix") && !inherits(x, "sparseMatrix")) x <- as.matrix(x)
  if (inherits(x, "sparseMatrix")) {
    x <- methods::as(methods::as(methods::as(x, "CsparseMatrix"), "generalMatrix"), "dMatrix")
    if (!methods::is(x, "dgCMatrix")) stop("'x' must be a numeric sparse matrix", call. = FALSE)
    return(x)
  }
  if (!is.matrix(x) || !(is.numeric(x) || is.logical(x)))
    stop("'x' must be a numeric matrix or a sparse matrix (use the formula method for a data frame with factors)",
         call. = FALSE)
  storage.mode(x) <- "double"
  x
}

# The engine's call and its result shaped as an "sratio_path".
sratio_engine <- function(x, codes, weights, offset, groups, penalty.factor, lambda, nlambda, lambda.min.ratio,
                          alpha, lasso, standardize, thresh, maxit, cn, levels, start = NULL) {
  p <- ncol(x)
  m <- length(levels) - 1L
  out <- .Call(C_sratio_fit, x, as.integer(codes), weights, offset, as.integer(groups), as.double(penalty.factor),
               if (is.null(lambda)) double() else lambda, as.integer(nlambda), as.double(lambda.min.ratio),
               as.double(alpha), lasso, as.logical(standardize), as.double(thresh), as.integer(maxit), cn,
               levels, if (is.null(start)) NULL else as.double(start$a0),
               if (is.null(start)) NULL else as.double(start$beta))
  L <- length(out$lambda)
  steps <- levels[-length(levels)]
  a0 <- matrix(out$a0, m, L, dimnames = list(steps, paste0("s", seq_len(L) - 1L)))
  beta <- array(out$beta, c(p, m, L), dimnames = list(cn, steps, paste0("s", seq_len(L) - 1L)))
  structure(list(a0 = a0, beta = beta, lambda = out$lambda, df = out$df,
                 dev.ratio = 1 - out$dev / out$nulldev, nulldev = out$nulldev, deviance = out$dev,
                 converged = out$converged, iterations = out$iterations, bound = out$bound,
                 screened.back = out$screened.back,
                 lambda.max = out$lambda.max, separation = if (length(out$separation)) out$separation),
            class = "sratio_path")
}

sratio_warnings <- function(fit) {
  bad <- which(!fit$converged & fit$iterations >= fit$data$maxit)
  if (length(bad)) {
    warning(sprintf("%d of %d penalty levels did not converge in %d iterations: level%s %s (lambda %s)",
                    length(bad), length(fit$converged), as.integer(fit$data$maxit), if (length(bad) > 1) "s" else "",
                    paste(utils::head(bad, 8), collapse = ", "),
                    paste(signif(utils::head(fit$lambda[bad], 8), 4), collapse = ", ")), call. = FALSE)
  }
  if (!is.null(fit$separation)) warning(fit$separation, call. = FALSE)
  invisible(fit)
}

sratio_path.formula <- function(formula, data, weights, subset, na.action, groups = c("term", "column"), ...,
                                offset) {
  call <- match.call()
  d <- sratio_design(match.call(expand.dots = FALSE), parent.frame(), match.arg(groups))
  fit <- sratio_path.default(d$x, d$y, weights = d$weights, offset = d$offset, groups = d$groups, ...)
  sratio_formula_fit(fit, d, call)
}

# The design of a formula method's call (matched with expand.dots =
# FALSE), its model frame evaluated in env: the matrix without the
# intercept, the response, weights, offset, each column's group and what
# predict() needs for new data.
sratio_design <- function(mf, env, groups) {
  keep <- match(c("formula", "data", "weights", "subset", "na.action", "offset"), names(mf), 0L)
  mf <- mf[c(1L, keep)]
  mf[[1L]] <- quote(stats::model.frame)
  mf <- eval(mf, env)
  mt <- attr(mf, "terms")
  # Unused levels of the covariates' factors are dropped, as glm() drops
  # them; the response's are kept, so that an empty category is refused.
  for (v in seq_along(mf)[-1L]) if (is.factor(mf[[v]])) mf[[v]] <- droplevels(mf[[v]])
  y <- stats::model.response(mf)
  if (is.null(y)) stop("the formula has no response", call. = FALSE)
  x <- stats::model.matrix(mt, mf)
  assign <- attr(x, "assign")
  contrasts <- attr(x, "contrasts")  # dropped with the intercept's column
  has <- colnames(x) == "(Intercept)"
  x <- x[, !has, drop = FALSE]
  assign <- assign[!has]
  labels <- attr(mt, "term.labels")
  list(x = x, y = y, weights = stats::model.weights(mf), offset = stats::model.offset(mf),
       groups = if (groups == "term") assign else seq_len(ncol(x)),
       group.names = if (groups == "term") labels[unique(assign)] else colnames(x),
       terms = mt, xlevels = stats::.getXlevels(mt, mf), contrasts = contrasts)
}

# A default method's fit of a design, given the formula method's call,
# terms, factor levels and group names.
sratio_formula_fit <- function(fit, d, call) {
  fit$call <- call
  fit$terms <- d$terms
  fit$xlevels <- d$xlevels
  fit$contrasts <- d$contrasts
  if (fit$penalty != "lasso") fit$group.names <- d$group.names
  fit
}

print.sratio_path <- function(x, digits = max(3, getOption("digits") - 3), ...) {
  cat("\nCall: ", deparse(x$call), "\n\n", sep = "")
  out <- data.frame(Df = x$df, `%Dev` = round(100 * x$dev.ratio, 2), Lambda = signif(x$lambda, digits),
                    check.names = FALSE)
  if (!all(x$converged)) out$Converged <- x$converged
  print(out)
  invisible(x)
}

# The fit at s, one level each: from the path where s is on it, else
# refitted from the nearest level's coefficients.
sratio_levels <- function(fit, s) {
  if (is.null(s)) return(list(a0 = fit$a0, beta = fit$beta, lambda = fit$lambda))
  if (!is.numeric(s) || anyNA(s) || any(s < 0)) stop("'s' must be penalties of at least 0", call. = FALSE)
  m <- nrow(fit$a0)
  p <- dim(fit$beta)[1]
  a0 <- matrix(0, m, length(s), dimnames = list(rownames(fit$a0), NULL))
  beta <- array(0, c(p, m, length(s)), dimnames = list(dimnames(fit$beta)[[1]], dimnames(fit$beta)[[2]], NULL))
  for (i in seq_along(s)) {
    at <- match(s[i], fit$lambda)
    if (is.na(at)) {
      near <- which.min(abs(log(fit$lambda + 1e-300) - log(s[i] + 1e-300)))
      d <- fit$data
      re <- sratio_engine(d$x, d$y, d$weights, d$offset, fit$groups, d$penalty.factor, s[i], 1L,
                          d$lambda.min.ratio, fit$alpha, fit$penalty == "lasso", d$standardize, d$thresh, d$maxit,
                          dimnames(fit$beta)[[1]], fit$levels,
                          start = list(a0 = fit$a0[, near], beta = fit$beta[, , near]))
      if (!re$converged) warning("the refit at s = ", s[i], " did not converge", call. = FALSE)
      a0[, i] <- re$a0[, 1]
      beta[, , i] <- re$beta[, , 1]
    } else {
      a0[, i] <- fit$a0[, at]
      beta[, , i] <- fit$beta[, , at]
    }
  }
  list(a0 = a0, beta = beta, lambda = s)
}

coef.sratio_path <- function(object, s = NULL, ...) {
  lv <- sratio_levels(object, s)
  L <- length(lv$lambda)
  m <- nrow(lv$a0)
  rn <- c("(Intercept)", dimnames(lv$beta)[[1]])
  out <- array(0, c(length(rn), m, L), dimnames = list(rn, rownames(lv$a0), paste0("s", seq_len(L) - 1L)))
  for (l in seq_len(L)) out[, , l] <- rbind(lv$a0[, l], matrix(lv$beta[, , l], ncol = m))
  if (!is.null(s) && length(s) == 1L) matrix(out[, , 1], length(rn), m, dimnames = dimnames(out)[1:2]) else out
}

# The design of new data: newx as given, or newdata through the terms.
sratio_newx <- function(object, newx, newdata) {
  if (!missing(newdata) && !is.null(newdata)) {
    if (is.null(object$terms)) stop("'newdata' needs a fit from the formula method; give 'newx'", call. = FALSE)
    tt <- stats::delete.response(object$terms)
    mf <- stats::model.frame(tt, newdata, na.action = stats::na.pass, xlev = object$xlevels)
    x <- stats::model.matrix(tt, mf, contrasts.arg = object$contrasts)
    off <- stats::model.offset(mf)
    x <- x[, colnames(x) != "(Intercept)", drop = FALSE]
    return(list(x = x, offset = off))
  }
  if (missing(newx)) stop("give 'newx' (or 'newdata' for a formula fit)", call. = FALSE)
  if (is.data.frame(newx)) newx <- as.matrix(newx)
  if (!is.matrix(newx) && !inherits(newx, "sparseMatrix")) newx <- matrix(newx, nrow = 1L)
  if (ncol(newx) != dim(object$beta)[1])
    stop("'newx' has ", ncol(newx), " columns, the fit ", dim(object$beta)[1], call. = FALSE)
  list(x = newx, offset = NULL)
}

predict.sratio_path <- function(object, newx, s = NULL, type = c("link", "response", "class"), newdata = NULL,
                                newoffset = NULL, ...) {
  type <- match.arg(type)
  nd <- sratio_newx(object, newx, newdata)
  x <- sratio_x(nd$x)
  lv <- sratio_levels(object, s)
  L <- length(lv$lambda)
  m <- nrow(lv$a0)
  K <- m + 1L
  n <- nrow(x)
  off <- if (!is.null(newoffset)) newoffset else nd$offset
  if (!is.null(object$data$offset) && is.null(off))
    stop("the fit has an offset: give 'newoffset'", call. = FALSE)
  off <- if (is.null(off)) 0 else matrix(as.double(off), n, m)
  one <- function(l) {
    eta <- as.matrix(x %*% matrix(lv$beta[, , l], ncol = m)) + rep(lv$a0[, l], each = n) + off
    dimnames(eta) <- list(rownames(x), rownames(lv$a0))
    if (type == "link") return(eta)
    prob <- sratio_probabilities(eta)
    dimnames(prob) <- list(rownames(x), object$levels)
    if (type == "response") return(prob)
    best <- maxRow(prob)
    cls <- max.col(prob == best, ties.method = "first")
    factor(object$levels[cls], levels = object$levels)
  }
  if (L == 1L) return(one(1L))
  out <- lapply(seq_len(L), one)
  if (type == "class") return(as.data.frame(stats::setNames(out, paste0("s", seq_len(L) - 1L))))
  array(unlist(out), c(n, ncol(out[[1]]), L),
        dimnames = list(rownames(x), colnames(out[[1]]), paste0("s", seq_len(L) - 1L)))
}

# Category probabilities from the linear predictors (n x (K - 1)):
# P(Y = k) = p(k) * prod_{l < k} (1 - p(l)), the products by rowCumprod.
sratio_probabilities <- function(eta) {
  stop_at <- stats::plogis(eta)
  past <- rowCumprod(stats::plogis(-eta))
  n <- nrow(eta)
  cbind(stop_at, 1) * cbind(1, past)
}

# Each group's coefficient norm (original scale) at every level.
sratio_norms <- function(fit) {
  g <- fit$groups
  G <- max(c(0L, g))
  out <- matrix(0, G, length(fit$lambda))
  for (j in seq_len(G)) {
    b <- fit$beta[g == j, , , drop = FALSE]
    out[j, ] <- sqrt(apply(b^2, 3, sum))
  }
  rownames(out) <- if (!is.null(fit$group.names) && length(fit$group.names) == G) fit$group.names else
    vapply(seq_len(G), function(j) paste(dimnames(fit$beta)[[1]][g == j], collapse = "+"), "")
  out
}

plot.sratio_path <- function(x, label = TRUE, ...) {
  norms <- sratio_norms(x)
  keep <- x$lambda > 0
  if (!any(keep)) stop("no level has a penalty above 0 to plot against", call. = FALSE)
  lam <- log(x$lambda[keep])
  nm <- norms[, keep, drop = FALSE]
  cols <- grDevices::hcl.colors(max(1L, nrow(nm)), "Dark 3")
  graphics::matplot(lam, t(nm), type = "l", lty = 1, col = cols, xlim = rev(range(lam)),
                    xlab = expression(log(lambda)), ylab = "coefficient norm (group)", ...)
  # The groups in the model along the top, at the levels nearest to round values of log(lambda).
  ticks <- pretty(lam)
  ticks <- ticks[ticks >= min(lam) & ticks <= max(lam)]
  near <- vapply(ticks, function(t) which.min(abs(lam - t)), 1L)
  graphics::axis(3, at = lam[near], labels = x$df[keep][near], tick = FALSE, line = -0.5, cex.axis = 0.8)
  if (label) {
    last <- nm[, ncol(nm)]
    on <- last > 0
    if (any(on)) graphics::text(min(lam), last[on], rownames(nm)[on], pos = 4, cex = 0.7, col = cols[on], xpd = NA)
  }
  invisible(x)
}

summary.sratio_path <- function(object, ...) {
  norms <- sratio_norms(object)
  active <- apply(norms > 0, 2, function(on) paste(rownames(norms)[on], collapse = ", "))
  out <- data.frame(lambda = object$lambda, df = object$df, dev.ratio = object$dev.ratio,
                    converged = object$converged, iterations = object$iterations, active = active)
  entered <- apply(norms > 0, 1, function(on) if (any(on)) object$lambda[which(on)[1]] else NA_real_)
  structure(list(call = object$call, levels = object$levels, path = out, entered = sort(entered, decreasing = TRUE,
                                                                                          na.last = TRUE),
                 separation = object$separation), class = "summary.sratio_path")
}

print.summary.sratio_path <- function(x, ...) {
  cat("\nCall: ", deparse(x$call), "\n", sep = "")
  cat("Stopping-ratio model of", length(x$levels), "ordered categories:", paste(x$levels, collapse = " < "), "\n\n")
  cat("Groups by the penalty at which they enter:\n")
  e <- x$entered
  print(data.frame(group = names(e), enters.at = signif(e, 4), row.names = NULL))
  cat("\nPath:\n")
  p <- x$path
  p$dev.ratio <- round(p$dev.ratio, 4)
  p$lambda <- signif(p$lambda, 4)
  print(p, right = FALSE)
  if (!is.null(x$separation)) cat("\nWarning:", x$separation, "\n")
  invisible(x)
}
