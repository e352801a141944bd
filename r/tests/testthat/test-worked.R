test_that("row routines give the worked results", {
  m <- matrix(c(1, -2, 3, 5, -4, 0.5), 2)   # rows (1, 3, -4) and (-2, 5, 0.5)
  expect_bits(maxRow(m), c(3, 5))
  expect_bits(rowCumsum(m), c(1, -2, 4, 3, 0, 3.5))
  expect_bits(rowCumprod(m), c(1, -2, 3, -10, -12, -5))
  # NaN first is the result, a later NaN is passed over, the first of equals stays
  expect_bits(maxRow(matrix(c(NaN, 1, mz, 0, 1, NaN, 0, mz), 4)), c(NaN, 1, mz, 0))
  expect_bits(maxRow(matrix(c(1, NaN, 3), 1)), 3)
  expect_bits(rowCumsum(matrix(c(mz, mz), 1)), c(0, 0))
  expect_bits(rowCumprod(matrix(c(mz, mz), 1)), c(mz, 0))
  expect_bits(rowCumprod(matrix(c(0, Inf), 1)), c(0, NaN))
  expect_bits(rowCumsum(matrix(c(Inf, 1, -Inf), 1)), c(Inf, Inf, NaN))
  expect_bits(maxRow(matrix(double(0), 3, 0)), rep(-Inf, 3))
})

test_that("yseqlogconstructor gives the worked results", {
  num <- matrix(1:6, 2)
  den <- matrix(c(2, 4, 4, 8, 10, 12), 2)
  expect_bits(yseqlogconstructor(num, den, c(1L, 0L)), c(0.5, 0.25, 0.25, 0, 0, 0))
  expect_bits(yseqlogconstructor(num, den, c(5L, -1L)), c(0.5, 0, 0.75, 0, 0.5, 0))
  expect_bits(yseqlogconstructor(num, den, c(1, 0)), c(0.5, 0.25, 0.25, 0, 0, 0))
  expect_bits(yseqlogconstructor(num, den, c(-.Machine$integer.max, .Machine$integer.max)), c(0, 0.5, 0, 0.5, 0, 0.5))
  expect_bits(yseqlogconstructor(matrix(0, 1, 2), matrix(0, 1, 2), 1L), c(NaN, Inf))
})

test_that("lassoC gives the worked results", {
  r <- lassoC(c(5, -5, 3, -3), 2, rep(1.5, 4))
  expect_bits(r$betaNew, c(2, -2, 0, 0))
  expect_bits(r$norms, rep(3, 4))
  expect_bits(r$lambda, 2)
  expect_bits(lassoC(c(NaN, 1), NaN, c(1, 1))$betaNew, c(0, 0))
  expect_bits(lassoC(c(mz, 0, -7), 0, c(1, 1, 1))$betaNew, c(0, 0, -7))

  r <- lassoC(matrix(4, 1, 4), 1, 1)
  expect_bits(r$lambda, 2)
  expect_bits(r$norms, 8)
  expect_bits(r$betaNew, rep(3, 4))
  expect_bits(lassoC(matrix(1, 1, 4), 1, 1)$betaNew, rep(0, 4))
  r <- lassoC(matrix(c(NaN, 1, Inf, 1), 2), 1, c(1, 1))
  expect_bits(r$norms, c(NaN, sqrt(2)))
  expect_bits(r$betaNew, c(0, 1 * (1 - sqrt(2) / sqrt(2)), 0, 1 * (1 - sqrt(2) / sqrt(2))))
  expect_bits(lassoC(matrix(c(Inf, 2), 1), 1, 1)$betaNew, c(Inf, 2))
  r <- lassoC(matrix(c(3, 4), 1), 0, 1, norms = 11)
  expect_bits(r$norms, 6)
  expect_bits(lassoC(matrix(5, 0, 3), 1, double(0))$lambda, sqrt(3))
  r <- lassoC(matrix(double(0), 2, 0), 3, c(1, 1), norms = c(4, 9))
  expect_bits(r$lambda, 0)
  expect_bits(r$norms, c(2, 3))
  expect_identical(dim(r$betaNew), c(2L, 0L))
})

test_that("zeros set by a rule are +0, computed ones keep IEEE's sign", {
  # want, got: the rule's zeros, then products and quotients of -0 and 1 / -Inf
  cases <- list(
    list(c(0, 0, 0), rowCumsum(matrix(c(mz, mz, mz), 1))),
    list(c(0, 0, 0), lassoC(c(mz, 0.5, -0.5), 1, 1)$betaNew),
    list(c(mz, mz), rowCumprod(matrix(c(mz, 2), 1))),
    list(c(mz, mz, 0), yseqlogconstructor(matrix(c(mz, 1, 1), 1), matrix(c(2, -Inf, 3), 1), 1L)),
    list(c(mz, 4 * (1 - sqrt(2) / 4)), lassoC(matrix(c(mz, 4), 1), 1, 1)$betaNew))
  for (k in cases) expect_bits(k[[2]], k[[1]])
})

test_that("a maximum is one of its row's own values", {
  set.seed(6)
  expect_bits(maxRow(matrix(c(mz, 0, 0, mz), 2)), c(mz, 0))
  m <- matrix(sample(c(mz, 0, 1, NaN, NA, -Inf), 600, TRUE), 100)
  bits <- function(v) ifelse(is.na(v), "NaN", vapply(v, function(x) paste(writeBin(x, raw()), collapse = ""), ""))
  got <- bits(maxRow(m))
  for (i in seq_len(nrow(m))) expect_true(got[i] %in% bits(m[i, ]), info = paste("row", i))
})
