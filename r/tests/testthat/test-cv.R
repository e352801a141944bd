# Unbalanced categories (7, 20 and 33 observations), 3 covariates.
cv_data <- function() {
  set.seed(11)
  x <- matrix(rnorm(180), 60, 3, dimnames = list(NULL, c("a", "b", "c")))
  y <- factor(rep(c("lo", "mid", "hi"), c(7, 20, 33)), levels = c("lo", "mid", "hi"))
  list(x = x, y = y)
}

test_that("the folds are stratified by the response and reproducible under set.seed()", {
  d <- cv_data()
  cases <- list(list(nfolds = 3, w = NULL), list(nfolds = 7, w = NULL), list(nfolds = 5, w = rep(c(1, 0, 2), 20)))
  for (case in cases) {
    set.seed(5)
    cv <- cv_sratio_path(d$x, d$y, weights = case$w, nfolds = case$nfolds, nlambda = 5)
    set.seed(5)
    again <- cv_sratio_path(d$x, d$y, weights = case$w, nfolds = case$nfolds, nlambda = 5)
    expect_identical(again, cv)
    # Each category's observations of positive weight, and each fold's
    # size, differ by at most 1 between folds.
    pos <- if (is.null(case$w)) rep(TRUE, 60) else case$w > 0
    counts <- table(factor(cv$foldid[pos], levels = seq_len(case$nfolds)), d$y[pos])
    expect_true(all(apply(counts, 2, function(k) max(k) - min(k)) <= 1))
    expect_true(all(counts > 0))
    sizes <- tabulate(cv$foldid, case$nfolds)
    expect_lte(max(sizes) - min(sizes), 1)
    set.seed(6)
    other <- cv_sratio_path(d$x, d$y, weights = case$w, nfolds = case$nfolds, nlambda = 5)
    expect_false(identical(other$foldid, cv$foldid))
  }
})

test_that("a given foldid is honoured and the measures are those of the held-out observations", {
  d <- cv_data()
  w <- rep(c(1, 2, 0.5), 20)
  given <- rep(c(9, 2, 5, 5), 15)
  ids <- match(given, c(2, 5, 9))
  full <- sratio_path(d$x, d$y, weights = w, nlambda = 8)
  # Each held-out observation's probabilities from the fit of the other folds.
  prob <- array(0, c(60, 3, 8))
  for (f in 1:3) {
    tr <- ids != f
    fit <- sratio_path(d$x[tr, ], d$y[tr], weights = w[tr], lambda = full$lambda)
    prob[!tr, , ] <- predict(fit, d$x[!tr, ], type = "response")
  }
  y <- as.integer(d$y)
  hit <- outer(y, 1:3, "==") + 0
  loss <- list(deviance = apply(prob, 3, function(p) -2 * log(p[cbind(1:60, y)])),
               class = apply(prob, 3, function(p) as.double(max.col(p, ties.method = "first") != y)),
               brier = apply(prob, 3, function(p) rowSums((p - hit)^2)))
  for (measure in names(loss)) {
    cv <- cv_sratio_path(d$x, d$y, weights = w, nlambda = 8, foldid = given, nfolds = 99, type.measure = measure)
    expect_identical(cv$foldid, ids)
    expect_identical(cv$lambda, full$lambda)
    l <- loss[[measure]]
    cvm <- colSums(w * l) / sum(w)
    fw <- as.vector(tapply(w, ids, sum))
    means <- rowsum(w * l, ids) / fw
    cvsd <- sqrt(colSums(fw * sweep(means, 2, cvm)^2) / sum(fw) / 2)
    expect_equal(cv$cvm, cvm, tolerance = 1e-12)
    expect_equal(cv$cvsd, unname(cvsd), tolerance = 1e-10)
    expect_identical(cv$cvup, cv$cvm + cv$cvsd)
    expect_identical(cv$cvlo, cv$cvm - cv$cvsd)
    expect_identical(cv$nzero, full$df)
    expect_identical(names(cv$name), measure)
    expect_identical(cv$sratio.fit$beta, full$beta)
    expect_identical(cv[c("lambda.min", "lambda.1se", "index")], NALT:::cv_choose(cv$lambda, cv$cvm, cv$cvsd))
  }
})

test_that("the held-out observations' offsets enter their measures", {
  d <- cv_data()
  ids <- rep(1:3, 20)
  offsets <- list(vector = seq(-1, 1, length.out = 60), matrix = cbind(rep(c(0.5, -0.5), 30), 0.25))
  for (off in offsets) {
    cv <- cv_sratio_path(d$x, d$y, offset = off, foldid = ids, nlambda = 6)
    om <- matrix(off, 60, 2)
    dev <- matrix(0, 60, 6)
    for (f in 1:3) {
      tr <- ids != f
      fit <- sratio_path(d$x[tr, ], d$y[tr], offset = om[tr, ], lambda = cv$lambda)
      p <- predict(fit, d$x[!tr, ], type = "response", newoffset = om[!tr, ])
      dev[!tr, ] <- apply(p, 3, function(q) -2 * log(q[cbind(seq_len(nrow(q)), as.integer(d$y[!tr]))]))
    }
    expect_equal(cv$cvm, colMeans(dev), tolerance = 1e-12)
  }
})

test_that("lambda.min is the largest penalty of least cvm, lambda.1se the largest within its cvsd", {
  cases <- list(
    # The least cvm, 2, at 2; within 2 + 1.2: the penalties 3, 2 and 1.
    list(lambda = c(4, 3, 2, 1), cvm = c(5, 3, 2, 2.5), cvsd = c(1, 1, 1.2, 0.5), min = 2, se = 3),
    # A tie for the least: the larger penalty.
    list(lambda = c(4, 3, 2, 1), cvm = c(3, 2, 2, 4), cvsd = c(0, 0, 0, 0), min = 3, se = 3),
    # The bound is the least cvm's own cvsd, 0.5, not the others'.
    list(lambda = c(3, 2, 1), cvm = c(2.9, 2, 3), cvsd = c(0.1, 0.5, 5), min = 2, se = 2),
    # Penalties in increasing order, and a missing cvm left out.
    list(lambda = c(0, 1, 2, 3), cvm = c(1, NA, 1.4, 1.6), cvsd = c(0.5, 0, 0, 0), min = 0, se = 2))
  for (case in cases) {
    got <- NALT:::cv_choose(case$lambda, case$cvm, case$cvsd)
    expect_identical(c(got$lambda.min, got$lambda.1se), c(case$min, case$se))
    expect_identical(unname(case$lambda[got$index]), c(case$min, case$se))
  }
})

test_that("folds that cannot hold every category are refused, naming the fold or the category", {
  d <- cv_data()
  cases <- list(
    list(quote(cv_sratio_path(d$x, d$y, nfolds = 8)),
         "'nfolds' is 8 but category 'lo' has 7 observations: with folds stratified by the response"),
    list(quote(cv_sratio_path(d$x, d$y, nfolds = 7, weights = rep(c(1, 1, 0), 20))),
         "category 'lo' has 5 observations of positive weight"),
    list(quote(cv_sratio_path(d$x, d$y, nfolds = 1)), "'nfolds' must be a whole number of at least 2"),
    list(quote(cv_sratio_path(d$x, d$y, foldid = c(rep(4, 7), rep(1:3, length.out = 53)))),
         "fold 4 holds every observation of category 'lo': its training set lacks that category"),
    list(quote(cv_sratio_path(d$x, d$y, foldid = 1:3)), "'foldid' must give a fold to each of the 60 observations"),
    list(quote(cv_sratio_path(d$x, d$y, foldid = rep(1, 60))), "'foldid' must name at least 2 folds"),
    list(quote(cv_sratio_path(d$x, d$y, foldid = rep(1:2, 30), weights = rep(0:1, 30))),
         "fold 1 holds no observation of positive weight"),
    list(quote(cv_sratio_path(d$x, d$y, foldid = rep(1:2, 30), weights = c(1, 0, 1, 0, 1, 0, rep(1, 54)))),
         "fold 1 holds every observation of positive weight of category 'lo'"),
    # Column 4 is 1 in fold 1 alone: constant in its training set, so its unpenalised fit is refused.
    list(quote(cv_sratio_path(cbind(d$x, rep(c(1, 0, 0), 20)), d$y, foldid = rep(1:3, 20), lambda = 0)),
         "fold 1: column 'V4' is constant"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
  # A fold's warnings name the fold too.
  said <- character()
  withCallingHandlers(cv_sratio_path(d$x, d$y, foldid = rep(1:3, 20), nlambda = 3, maxit = 2),
                      warning = function(w) {
                        said <<- c(said, conditionMessage(w))
                        invokeRestart("muffleWarning")
                      })
  expect_identical(sum(grepl("^fold [123]: .* did not converge in 2 iterations", said)), 3L)
})

test_that("the formula method shares the full data's design with every fold, with factors and weights", {
  h <- MASS::housing
  h$w <- h$Freq
  # Level 'Atrium' of Type only in fold 1: its column is 0 in that fold's training set.
  foldid <- ifelse(h$Type == "Atrium", 1, rep(2:4, length.out = nrow(h)))
  cv <- cv_sratio_path(Sat ~ Infl + Type + Cont, data = h, weights = w, foldid = foldid, nlambda = 10,
                       penalty = "lasso")
  x <- model.matrix(Sat ~ Infl + Type + Cont, h)[, -1]
  byx <- cv_sratio_path(x, h$Sat, weights = h$w, foldid = foldid, nlambda = 10, penalty = "lasso")
  expect_identical(cv$cvm, byx$cvm)
  expect_identical(cv$cvsd, byx$cvsd)
  expect_identical(rownames(coef(cv)), c("(Intercept)", colnames(x)))
  expect_identical(coef(cv, s = "lambda.min"), coef(cv$sratio.fit, s = cv$lambda.min))
  expect_identical(coef(cv, s = 0.01), coef(cv$sratio.fit, s = 0.01))
  expect_identical(predict(cv, newdata = h[1:5, ], type = "class"),
                   predict(cv$sratio.fit, newdata = h[1:5, ], s = cv$lambda.1se, type = "class"))
  expect_identical(predict(cv, x[1:5, ], s = "lambda.min"), predict(byx$sratio.fit, x[1:5, ], s = byx$lambda.min))
  # Groups by term under the group penalty: Type's three columns are one group.
  g <- cv_sratio_path(Sat ~ Infl + Type + Cont, data = h, weights = w, foldid = foldid, nlambda = 10)
  expect_identical(g$sratio.fit$group.names, c("Infl", "Type", "Cont"))
  expect_identical(g$sratio.fit$groups, c(1L, 1L, 2L, 2L, 2L, 3L))
})

test_that("the folds give the same numbers one after another and on 2 workers", {
  skip_if_not_installed("future.apply")
  d <- cv_data()
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  set.seed(8)
  serial <- cv_sratio_path(d$x, d$y, nfolds = 4, nlambda = 20, type.measure = "brier")
  future::plan(future::multisession, workers = 2)
  set.seed(8)
  expect_no_warning(parallel <- cv_sratio_path(d$x, d$y, nfolds = 4, nlambda = 20, type.measure = "brier"))
  future::plan(future::sequential)
  expect_identical(parallel, serial)
  # And the same through lapply(), as without future.apply.
  args <- list(x = d$x, y = d$y, weights = NULL, offset = NULL, lambda = serial$lambda, dots = list(),
               foldid = serial$foldid, type.measure = "brier")
  loss <- NALT:::cv_losses(args, parallel = FALSE)
  expect_identical(serial$cvm, colSums(loss) / 60)
  future::plan(future::multisession, workers = 2)
  expect_identical(NALT:::cv_losses(args, parallel = TRUE), loss)
  future::plan(future::sequential)
})

test_that("plot() and print() draw and show the curve and the two penalties", {
  d <- cv_data()
  set.seed(2)
  cv <- cv_sratio_path(d$x, d$y, nfolds = 3, nlambda = 10, type.measure = "class")
  file <- tempfile(fileext = ".pdf")
  pdf(file)
  expect_identical(plot(cv), cv)
  expect_identical(plot(cv, sign.lambda = -1), cv)
  dev.off()
  expect_gt(file.size(file), 0)
  unlink(file)
  out <- capture.output(print(cv))
  expect_true(any(grepl("Measure: Misclassification Error", out, fixed = TRUE)))
  expect_true(any(grepl("^min ", out)) && any(grepl("^1se ", out)))
  expect_output(print(cv), "Lambda Index Measure")
})
