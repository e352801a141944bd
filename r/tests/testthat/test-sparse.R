# Sparse designs: a Matrix "dgCMatrix" x gives the dense matrix's fit.
skip_if_not_installed("Matrix")

# Mostly zeros, a column with a large mean where non-zero, an empty column
# and a stored zero, on simulated stopping-ratio data.
sparse_data <- function(n = 400, p = 12, K = 4, seed = 5) {
  d <- sim_sratio(n, p, K, seed)
  x <- d$x
  x[abs(x) < 1] <- 0
  x[, 4] <- ifelse(x[, 4] != 0, x[, 4] + 5, 0)
  x[, 6] <- 0
  xs <- Matrix::Matrix(x, sparse = TRUE)
  at <- which(xs@x != 0)[3]
  xs@x[at] <- 0  # stored, but zero
  x[xs@i[at] + 1L, findInterval(at - 1L, xs@p)] <- 0
  list(x = x, xs = xs, y = d$y)
}

test_that("a sparse x gives the dense fit, with weights, offsets, groups, the ridge mix and no standardisation", {
  d <- sparse_data()
  n <- nrow(d$x)
  w <- rep(c(0.5, 0, 2, 1), length.out = n)
  off <- seq(-0.5, 0.5, length.out = n)
  cases <- list(
    group = list(),
    lasso = list(penalty = "lasso"),
    weights = list(weights = w),
    offset = list(offset = off),
    groups = list(groups = rep(1:4, each = 3), penalty.factor = c(1, 2, 0, 1)),
    ridge_mix = list(alpha = 0.4, penalty = "lasso"),
    unstandardised = list(standardize = FALSE, weights = w),
    unpenalised = list(lambda = c(0.05, 0.01), penalty.factor = c(1, 1, 1, 0, rep(1, 8)), penalty = "lasso"))
  for (name in names(cases)) {
    args <- c(list(y = d$y, thresh = 1e-13, nlambda = 15), cases[[name]])
    if (name == "unpenalised") args$nlambda <- NULL
    dense <- do.call(sratio_path, c(list(d$x), args))
    sparse <- do.call(sratio_path, c(list(d$xs), args))
    expect_equal(sparse$lambda, dense$lambda, tolerance = 1e-12, label = name)
    expect_lt(max(abs(sparse$beta - dense$beta)), 1e-10, label = name)
    expect_lt(max(abs(sparse$a0 - dense$a0)), 1e-10, label = name)
    expect_equal(sparse$deviance, dense$deviance, tolerance = 1e-10, label = name)
    expect_true(all(sparse$converged), label = name)
  }
})

test_that("a sparse fit stopped early is where the dense one stops, with the same bound", {
  # Away from the optimum the intercepts' gradient is not 0, and the
  # centring that a sparse column leaves implicit shows.
  d <- sparse_data(seed = 9)
  x <- cbind(d$x, ifelse(d$x[, 1] != 0, 0, 3 + d$x[, 2]))  # mostly non-zero, a mean far from 0
  xs <- Matrix::Matrix(x, sparse = TRUE)
  for (penalty in c("group", "lasso")) {
    args <- list(y = d$y, penalty = penalty, nlambda = 6, maxit = 2, offset = rep(c(-1, 1), 200))
    dense <- suppressWarnings(do.call(sratio_path, c(list(x), args)))
    sparse <- suppressWarnings(do.call(sratio_path, c(list(xs), args)))
    expect_false(any(dense$converged), label = penalty)
    expect_equal(sparse$bound, dense$bound, tolerance = 1e-9, label = penalty)
    expect_equal(sparse$beta, dense$beta, tolerance = 1e-9, label = penalty)
  }
})

test_that("every level of a sparse fit meets the optimality bound", {
  d <- sparse_data(seed = 6)
  codes <- as.integer(d$y) - 1L
  keep <- colSums(d$x != 0) > 0
  for (penalty in c("group", "lasso")) {
    fit <- sratio_path(d$xs[, keep], d$y, penalty = penalty, nlambda = 12)
    expect_true(all(optimality(fit, d$x[, keep], codes) <= 1), label = penalty)
  }
})

test_that("predict(), coef() off the path and cv_sratio_path() take sparse matrices", {
  d <- sparse_data(seed = 7)
  dense <- sratio_path(d$x, d$y, nlambda = 10)
  sparse <- sratio_path(d$xs, d$y, nlambda = 10)
  for (type in c("link", "response", "class"))
    expect_equal(predict(sparse, d$xs[1:7, ], type = type), predict(dense, d$x[1:7, ], type = type),
                 tolerance = 1e-9, label = type)
  expect_equal(coef(sparse, s = 0.013), coef(dense, s = 0.013), tolerance = 1e-8)
  folds <- rep_len(1:3, nrow(d$x))
  cv_dense <- cv_sratio_path(d$x, d$y, foldid = folds, nlambda = 10)
  cv_sparse <- cv_sratio_path(d$xs, d$y, foldid = folds, nlambda = 10)
  expect_equal(cv_sparse$cvm, cv_dense$cvm, tolerance = 1e-9)
  expect_equal(cv_sparse$lambda.min, cv_dense$lambda.min, tolerance = 1e-12)
})

test_that("other sparse classes and Matrix's dense ones are converted, and a missing value is named by its column", {
  d <- sparse_data(seed = 8)
  dense <- sratio_path(d$x, d$y, nlambda = 5)
  expect_equal(sratio_path(methods::as(d$xs, "TsparseMatrix"), d$y, nlambda = 5)$beta, dense$beta,
               tolerance = 1e-9)
  expect_equal(sratio_path(Matrix::Matrix(d$x, sparse = FALSE), d$y, nlambda = 5)$beta, dense$beta)
  pattern <- d$xs != 0  # a logical sparse matrix
  expect_equal(sratio_path(pattern, d$y, nlambda = 5)$beta, sratio_path(as.matrix(pattern) * 1, d$y, nlambda = 5)$beta,
               tolerance = 1e-9)
  bad <- d$xs
  colnames(bad) <- paste0("c", seq_len(ncol(bad)))
  bad@x[bad@p[5] + 1L] <- NA
  expect_error(sratio_path(bad, d$y), "missing values in column 'c5'", fixed = TRUE)
})

test_that("the independence check of a sparse unpenalised fit runs on the non-zeros, as the dense one", {
  d <- sparse_data(seed = 10)
  x <- cbind(d$x[, -6], dep = d$x[, 1] - 2 * d$x[, 4] + 1)  # with the intercept; column 4's mean far from 0
  for (cols in list(seq_len(ncol(x)), seq_len(ncol(x) - 1L))) {
    dense <- tryCatch(sratio_path(x[, cols], d$y, lambda = c(0.01, 0), thresh = 1e-13), error = conditionMessage)
    sparse <- tryCatch(sratio_path(Matrix::Matrix(x[, cols], sparse = TRUE), d$y, lambda = c(0.01, 0),
                                   thresh = 1e-13), error = conditionMessage)
    if (is.character(dense)) {
      expect_match(dense, "'dep' is a combination of 'z1', 'z4'", fixed = TRUE)
      expect_identical(sparse, dense)
    } else {
      expect_lt(max(abs(sparse$beta - dense$beta)), 1e-10)
    }
  }
})
