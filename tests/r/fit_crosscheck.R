# The worked fit (nalt_fit --data) against established fitting packages, on
# well-scaled data and on the same data with one covariate shifted and
# scaled to mean 50, sd 20:
# - unpenalised, against VGAM's sratio fit;
# - K = 2 with the lasso, against glmnet at two penalties;
# - a group-lasso level, by its optimality (KKT) conditions;
# then the R package's sratio_path() on R's own data sets at its default
# settings, against VGAM, glm and glmnet, frequency weights against the
# expanded rows, every level's optimality conditions, the command and the
# package on the same data, and cv_sratio_path() against cv.glmnet().
# Everything to 1e-6 unless said otherwise.
# Skipped (77) without VGAM or glmnet.
#
#   Rscript fit_crosscheck.R path/to/nalt_fit

fit_program <- commandArgs(trailingOnly = TRUE)[1]
for (pkg in c("VGAM", "glmnet")) {
  if (!requireNamespace(pkg, quietly = TRUE)) {
    cat(pkg, "not installed: skipped\n")
    quit(status = 77)
  }
}
suppressMessages({
  library(VGAM)
  library(glmnet)
  library(NALT)
})

tolerance <- 1e-6
failures <- 0
check <- function(what, difference, within = tolerance) {
  ok <- is.finite(difference) && difference <= within
  cat(sprintf("%-58s %10.3g  %s\n", what, difference, if (ok) "ok" else "FAILED"))
  if (!ok) failures <<- failures + 1
}

# Data from a sequential logit model with K categories; labels, if given,
# name the categories in order.
simulate <- function(n, K, seed) {
  set.seed(seed)
  m <- K - 1
  x <- matrix(rnorm(n * 4), n, 4, dimnames = list(NULL, paste0("v", 1:4)))
  B <- matrix(c(0.8, 0, -0.5, 0.3, 0.4, 0, 0.2, -0.6, -0.3, 0, 0.5, 0.1), 4, 3)[, seq_len(m), drop = FALSE]
  eta <- sweep(x %*% B, 2, c(-1, -0.5, 0)[seq_len(m)], "+")
  y <- apply(eta, 1, function(e) {
    s <- which(runif(m) < plogis(e))
    if (length(s)) s[1] - 1L else m
  })
  list(x = x, y = as.integer(y))
}
badly_scaled <- function(d) {
  d$x[, 1] <- 50 + 20 * d$x[, 1]
  d
}

# Runs nalt_fit on d and returns its coefficients: a list per level of
# list(alpha = m intercepts, beta = p x m), on the original scale.
run_fit <- function(d, penalties, lasso = FALSE, labels = NULL) {
  csv <- tempfile(fileext = ".csv")
  coef <- tempfile(fileext = ".csv")
  y <- if (is.null(labels)) d$y else labels[d$y + 1]
  write.csv(data.frame(y = y, d$x), csv, row.names = FALSE, quote = FALSE)
  args <- c("--data", csv, "--response", "y", "--penalties", paste(penalties, collapse = ","),
            "--tol", "1e-13", "--max-iter", "200000", "--coef", coef,
            if (lasso) "--lasso", if (!is.null(labels)) c("--levels", paste(labels, collapse = ",")))
  out <- system2(fit_program, args, stdout = TRUE, stderr = TRUE)
  if (!is.null(attr(out, "status")) || any(grepl("warning", out))) stop(paste(out, collapse = "\n"))
  co <- read.csv(coef, colClasses = c(category = "character"))
  cats <- unique(co$category)
  lapply(seq_along(penalties), function(l) {
    at <- co[co$level == l, ]
    get <- function(term) sapply(cats, function(k) at$value[at$term == term & at$category == k])
    list(alpha = get("(Intercept)"), beta = t(sapply(colnames(d$x), get)))
  })
}

# The covariates as the fit standardises them (variance with divisor n).
standardised <- function(x) {
  mu <- colMeans(x)
  s <- sqrt(colMeans(sweep(x, 2, mu)^2))
  list(z = sweep(sweep(x, 2, mu), 2, s, "/"), mu = mu, s = s)
}

for (scaling in c("well-scaled", "badly scaled")) {
  base <- simulate(1500, 4, 7)
  d <- if (scaling == "well-scaled") base else badly_scaled(base)

  # Unpenalised, K = 4, with labelled categories: VGAM's sratio fit.
  labels <- c("lo", "mid", "hi", "top")
  ours <- run_fit(d, 0, labels = labels)[[1]]
  frame <- data.frame(y = factor(labels[d$y + 1], levels = labels, ordered = TRUE), d$x)
  v <- vglm(y ~ ., sratio(parallel = FALSE), data = frame, control = vglm.control(epsilon = 1e-14, maxit = 100))
  cv <- coef(v)
  theirs <- list(alpha = cv[paste0("(Intercept):", 1:3)],
                 beta = t(sapply(colnames(d$x), function(j) cv[paste0(j, ":", 1:3)])))
  check(paste(scaling, "unpenalised, K = 4, against VGAM sratio"),
        max(abs(ours$alpha - theirs$alpha), abs(ours$beta - theirs$beta)))
  r <- coef(sratio_path(d$x, factor(labels[d$y + 1], levels = labels), lambda = 0), s = 0)
  check(paste(scaling, "sratio_path() unpenalised, against VGAM sratio"),
        max(abs(r[1, ] - theirs$alpha), abs(r[-1, ] - theirs$beta)))

  # K = 2, lasso: P(Y = 0) = sigmoid(alpha + x beta) is glmnet's binomial
  # model of y == 0, with the same penalty on standardised coefficients.
  d2 <- simulate(1500, 2, 11)
  if (scaling == "badly scaled") d2 <- badly_scaled(d2)
  y01 <- as.integer(d2$y == 0)
  top <- glmnet(d2$x, y01, family = "binomial")$lambda[1]
  penalties <- c(0.5, 0.1) * top
  g <- glmnet(d2$x, y01, family = "binomial", lambda = penalties, standardize = TRUE,
              thresh = 1e-20, maxit = 1e7)
  ours <- run_fit(d2, penalties, lasso = TRUE)
  for (l in 1:2) {
    theirs <- as.numeric(coef(g, s = penalties[l], exact = FALSE)[, 1])
    check(sprintf("%s K = 2 lasso at %.4g, against glmnet", scaling, penalties[l]),
          max(abs(c(ours[[l]]$alpha, ours[[l]]$beta) - theirs)))
  }

  # A group-lasso level, K = 4: the intercepts' gradient vanishes; a group
  # in the model has gradient penalty * sqrt(m) * beta / |beta|, one out of
  # it a gradient no longer than penalty * sqrt(m) (standardised scale).
  level <- 0.02
  ours <- run_fit(d, level)[[1]]
  st <- standardised(d$x)
  m <- 3
  b <- ours$beta * st$s
  a <- ours$alpha + colSums(ours$beta * st$mu)
  eta <- sweep(st$z %*% b, 2, a, "+")
  pr <- plogis(eta)
  k <- matrix(0:(m - 1), nrow(eta), m, byrow = TRUE)
  r <- ifelse(k < d$y, -pr, ifelse(k == d$y, 1 - pr, 0))
  n <- nrow(eta)
  gAlpha <- colSums(r) / n
  G <- crossprod(st$z, r) / n
  bound <- level * sqrt(m)
  worst <- max(abs(gAlpha))
  inModel <- 0
  for (j in seq_len(nrow(b))) {
    norm <- sqrt(sum(b[j, ]^2))
    if (norm > 0) {
      inModel <- inModel + 1
      worst <- max(worst, abs(G[j, ] - bound * b[j, ] / norm))
    } else {
      worst <- max(worst, sqrt(sum(G[j, ]^2)) - bound)
    }
  }
  check(sprintf("%s group lasso at %g (%d of %d in), KKT", scaling, level, inModel, nrow(b)), worst)
}

# Real data sets shipped with R, as R users write them (write.csv: row
# names, quotes, factors as labels), fitted with the default settings,
# against glm or VGAM at a tight tolerance, coefficient by coefficient
# under the names R gives them.  With K = 2 the fit is of P(Y = first
# level), glm's of the second: the signs are reversed.
coef_file <- function(frame, response, levels, writer = write.csv, extra = character()) {
  csv <- tempfile(fileext = ".csv")
  coef <- tempfile(fileext = ".csv")
  writer(frame, csv)
  args <- c("--data", csv, "--response", response, "--levels", paste(levels, collapse = ","),
            "--penalties", "0", "--coef", coef, extra)
  out <- system2(fit_program, args, stdout = TRUE, stderr = TRUE)
  if (!is.null(attr(out, "status")) || any(grepl("warning", out))) stop(paste(out, collapse = "\n"))
  co <- read.csv(coef, colClasses = c(category = "character", term = "character"))
  step <- match(co$category, levels)
  setNames(co$value, paste0(co$term, ":", step))
}
# Labels as factors with levels in C-locale order, as nalt_fit sorts them.
as_factors <- function(frame) {
  frame[] <- lapply(frame, function(v) if (is.character(v)) factor(v, levels = sort(unique(v), method = "radix")) else v)
  frame
}
compare <- function(what, ours, theirs) {
  missing <- setdiff(names(theirs), names(ours))
  if (length(missing)) stop(what, ": no coefficient ", paste(missing, collapse = ", "))
  check(what, max(abs(ours[names(theirs)] - theirs)))
}
tight <- vglm.control(epsilon = 1e-14, maxit = 100)

pneumo_rows <- with(VGAM::pneumo, data.frame(
  let = rep(log(exposure.time), normal + mild + severe),
  y = unlist(mapply(function(a, b, c) rep(c("normal", "mild", "severe"), c(a, b, c)), normal, mild, severe))))
v <- vglm(cbind(normal, mild, severe) ~ log(exposure.time), sratio(parallel = FALSE), data = VGAM::pneumo,
          control = tight)
theirs <- setNames(coef(v), sub("log(exposure.time)", "let", names(coef(v)), fixed = TRUE))
compare("pneumo (VGAM), K = 3, default settings, against VGAM sratio",
        coef_file(pneumo_rows, "y", c("normal", "mild", "severe")), theirs)

housing <- MASS::housing[rep(seq_len(nrow(MASS::housing)), MASS::housing$Freq), c("Sat", "Infl", "Type", "Cont")]
housing[] <- lapply(housing, as.character)
rownames(housing) <- NULL
h <- as_factors(housing)
h$Sat <- factor(housing$Sat, levels = c("Low", "Medium", "High"), ordered = TRUE)
v <- vglm(Sat ~ Infl + Type + Cont, sratio(parallel = FALSE), data = h, control = tight)
ours <- coef_file(housing, "Sat", c("Low", "Medium", "High"))
compare("housing (MASS, by Freq), factors, K = 3, against VGAM sratio", ours, coef(v))
compare("housing written by write.csv2 (';', decimal commas)",
        coef_file(housing, "Sat", c("Low", "Medium", "High"), writer = write.csv2), coef(v))

glm_k2 <- function(formula, frame) {
  g <- glm(formula, binomial, data = as_factors(frame), control = glm.control(epsilon = 1e-14, maxit = 100))
  setNames(-coef(g), paste0(names(coef(g)), ":1"))
}
pima <- MASS::Pima.tr
pima$type <- as.character(pima$type)
compare("Pima.tr (MASS), K = 2, against glm (signs reversed)",
        coef_file(pima, "type", c("No", "Yes")), glm_k2(type ~ ., pima))
compare("Pima.tr with a byte-order mark, tab-separated",
        coef_file(pima, "type", c("No", "Yes"), writer = function(x, f) {
          writeBin(as.raw(c(0xEF, 0xBB, 0xBF)), f)
          suppressWarnings(write.table(x, f, sep = "\t", col.names = NA, append = TRUE))
        }), glm_k2(type ~ ., pima))

infert <- datasets::infert[, c("case", "education", "age", "parity", "induced", "spontaneous")]
infert$education <- as.character(infert$education)
compare("infert, a factor covariate, K = 2, against glm (signs reversed)",
        coef_file(infert, "case", c("0", "1")), glm_k2(case ~ ., infert))

source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))), "sratio_crosscheck.R"))

if (failures > 0) quit(status = 1)
cat("all cross-checks within", tolerance, "\n")
