test_that("results keep the shape and names of the arguments", {
  m <- matrix(c(1, 2, 3, 4, 5, 6), 2, dimnames = list(c("a", "b"), c("x", "y", "z")))
  expect_identical(names(maxRow(m)), c("a", "b"))
  expect_null(names(maxRow(unname(m))))
  for (f in list(rowCumsum, rowCumprod)) {
    expect_identical(dim(f(m)), c(2L, 3L))
    expect_identical(dimnames(f(m)), dimnames(m))
    expect_identical(dim(f(matrix(0, 0, 3))), c(0L, 3L))
    expect_identical(dim(f(matrix(0, 4, 0))), c(4L, 0L))
  }
  expect_identical(dimnames(yseqlogconstructor(m, m, c(0L, 1L))), dimnames(m))
  r <- lassoC(m, 1, c(1, 1))
  expect_identical(names(r), c("betaNew", "norms", "lambda"))
  expect_identical(dimnames(r$betaNew), dimnames(m))
  expect_identical(names(lassoC(c(p = 1, q = 2), 1, c(1, 1))$betaNew), c("p", "q"))
})

test_that("integers and logicals are taken as doubles, NA as NaN", {
  expect_bits(rowCumsum(matrix(1:6, 2)), c(1, 2, 4, 6, 9, 12))
  expect_bits(maxRow(matrix(c(TRUE, FALSE, NA, TRUE), 2)), c(1, 1))
  expect_bits(rowCumprod(matrix(c(2L, NA, 3L, 4L), 2)), c(2, NA, 6, NA))
  expect_bits(lassoC(c(5L, -5L), 2L, c(TRUE, TRUE))$betaNew, c(3, -3))
  expect_bits(yseqlogconstructor(matrix(1:2, 1), matrix(c(TRUE, TRUE), 1), 2L), c(1, 2))
})

test_that("the arguments are never changed", {
  beta <- matrix(c(4, 4, 4, 4), 1)
  keep <- beta + 0
  norms <- 0.5
  lambda <- 1
  r <- lassoC(beta, lambda, 1, norms)
  expect_identical(beta, keep)
  expect_identical(norms, 0.5)
  expect_identical(lambda, 1)
  m <- matrix(c(2, 3, 5, 7), 2)
  copy <- m + 0
  rowCumsum(m); rowCumprod(m); maxRow(m); yseqlogconstructor(m, m, c(0L, 1L))
  expect_identical(m, copy)
})

test_that("wrong arguments are refused, naming them", {
  m <- matrix(1, 2, 3)
  for (f in list(maxRow, rowCumsum, rowCumprod)) {
    expect_error(f(1:6), "'mat' must be a matrix, not an integer vector")
    expect_error(f(matrix("a", 2, 2)), "'mat' must be a numeric matrix .* not a character matrix")
    expect_error(f(data.frame(a = 1:2)), "'mat' must be a numeric matrix .* not a data frame")
    expect_error(f(array(0, c(2, 2, 2))), "'mat' must be a matrix")
    expect_error(f(matrix(1i, 1, 1)), "'mat' must be a numeric matrix .* complex")
    expect_error(f(NULL), "'mat' must be a numeric matrix .* not NULL")
  }
  expect_error(yseqlogconstructor(1:6, m, 1:2), "'num' must be a matrix")
  expect_error(yseqlogconstructor(m, t(m), 1:2), "'den' must have the dimensions of 'num' \\(2 x 3\\), not 3 x 2")
  # den with the rows of num but fewer or more columns
  expect_error(yseqlogconstructor(matrix(1, 2, 3), matrix(2, 2, 2), c(2L, 2L)),
               "'den' must have the dimensions of 'num' \\(2 x 3\\), not 2 x 2")
  expect_error(yseqlogconstructor(matrix(1, 2, 3), matrix(2, 2, 4), c(2L, 2L)),
               "'den' must have the dimensions of 'num' \\(2 x 3\\), not 2 x 4")
  expect_error(yseqlogconstructor(m, list(1), 1:2), "'den' must be a numeric matrix .* not a list")
  expect_error(yseqlogconstructor(m, m, 1:3), "'y' must have one category per row of 'num' \\(2\\), not 3")
  expect_error(yseqlogconstructor(m, m, c(0, 0.5)), "'y' must hold whole numbers .* element 2 is 0.5")
  expect_error(yseqlogconstructor(m, m, c(NA, 0)), "'y' must hold whole numbers .* element 1 is NA")
  expect_error(yseqlogconstructor(m, m, c(0, 2^31)), "'y' must hold whole numbers .* element 2")
  expect_error(yseqlogconstructor(m, m, factor(c("a", "b"))), "as.integer\\(y\\) - 1L")
  expect_error(yseqlogconstructor(m, m, c(TRUE, FALSE)), "'y' must be 0-based integer category codes")
  expect_error(yseqlogconstructor(m, m, c("0", "1")), "'y' must be 0-based integer category codes")
  expect_error(lassoC("a", 1, 1), "'beta' must be a numeric vector or matrix")
  expect_error(lassoC(1:3, c(1, 2), rep(1, 3)), "'lambda' must be a single number, not a double vector of length 2")
  expect_error(lassoC(1:3, numeric(0), rep(1, 3)), "'lambda' must be a single number")
  expect_error(lassoC(1:3, "1", rep(1, 3)), "'lambda' must be a single number, not a character vector")
  expect_error(lassoC(1:3, NULL, rep(1, 3)), "'lambda' must be a single number, not NULL")
  expect_error(lassoC(1:3, 1, NULL), "'weights' must be a numeric vector .* not NULL")
  expect_error(lassoC(1:3, 1, rep(1, 2)), "'weights' must have one weight per group \\(3\\) or one for all, not 2")
  expect_error(lassoC(m, 1, rep(1, 3)), "'weights' must have one weight per group \\(2\\) or one for all, not 3")
  expect_error(lassoC(m, 1, double(0)), "'weights' must have one weight per group \\(2\\) or one for all, not 0")
  expect_error(lassoC(m, 1, c(1, 1), norms = 0), "'norms' must have one entry per group \\(2\\), not 1")
  expect_error(lassoC(m, 1, factor(1:2)), "'weights' must be a numeric vector .* not a factor")
})

test_that("the default norms are zeros, made only once beta is accepted", {
  expect_bits(lassoC(matrix(c(3, 4), 1), 0, 1)$norms, 5)
  expect_bits(lassoC(matrix(double(0), 0, 2), 1, double(0))$lambda, sqrt(2))
  expect_bits(lassoC(matrix(c(3, 4), 1), 0, 1, norms = 11)$norms, 6)
})

test_that("categories reach the whole 32-bit range, both ends included", {
  # The lowest category, -2^31, is negative: its row is +0.
  expect_bits(yseqlogconstructor(matrix(1, 1, 2), matrix(2, 1, 2), -2^31), c(0, 0))
  expect_bits(yseqlogconstructor(matrix(1, 1, 2), matrix(2, 1, 2), 2^31 - 1), c(0.5, 0.5))
  expect_error(yseqlogconstructor(matrix(1, 1, 2), matrix(2, 1, 2), -2^31 - 1), "element 1")
})

test_that("NA categories are refused, integer and double alike", {
  m <- matrix(1, 3, 2)
  cases <- list(list(c(NA, 0, 1), 1), list(c(NA_integer_, 0L, 1L), 1), list(c(0L, 1L, NA_integer_), 3),
                list(c(0, NaN, 1), 2))
  for (k in cases) {
    what <- if (is.nan(k[[1]][k[[2]]])) "NaN" else "NA"
    expect_error(yseqlogconstructor(m, m, k[[1]]),
                 sprintf("^'y' must hold whole numbers in the 32-bit integer range; element %d is %s$", k[[2]], what))
  }
})

test_that("one weight is every group's", {
  beta <- c(5, -5, 3, NaN, -0.5)
  groups <- matrix(c(4, 1, 0, 4, 1, 0), 3)
  for (w in list(1.5, 2L, TRUE, NA, Inf)) {
    info <- deparse(w)
    full <- rep(as.double(w), 5)
    expect_identical(lassoC(beta, 2, w), lassoC(beta, 2, full), info = info)
    expect_identical(lassoC(groups, 0.5, w), lassoC(groups, 0.5, full[1:3]), info = info)
    expect_identical(lassoC(groups, 0.5, w, norms = 1:3), lassoC(groups, 0.5, full[1:3], norms = 1:3), info = info)
  }
  expect_bits(lassoC(c(5, -5, 3), lambda = 2, weights = 1.5)$betaNew, c(2, -2, 0))
  expect_bits(lassoC(double(0), 1, 1)$betaNew, double(0))
  expect_bits(lassoC(matrix(0, 0, 4), 1, 1)$lambda, 2)
})
