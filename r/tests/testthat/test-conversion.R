# Integer and logical arguments are converted to doubles a block of rows at
# a time (256 KiB of doubles, at least one row); each result must be that
# of the same matrix as doubles.  Shapes: several blocks with a short last
# one, rows longer than a block, one column, empty.
conversion_shapes <- list(c(10000, 7), c(3, 40000), c(70000, 1), c(32768, 1), c(1, 1), c(0, 5), c(5, 0))

# expect_bits for long results: the bytes of both, each NaN (NA among them)
# made the same NaN.
expect_same_bits <- function(got, want, info) {
  bytes <- function(x) {
    x <- as.double(x)
    x[is.na(x)] <- NaN
    writeBin(x, raw())
  }
  expect_identical(bytes(got), bytes(want), info = info)
}

ints <- function(n) {
  x <- sample(c(-3:3, NA), n, TRUE)
  x[sample(n, min(n, 5))] <- c(.Machine$integer.max, -.Machine$integer.max, 0L, 1L, -1L)[seq_len(min(n, 5))]
  x
}

test_that("integer and logical matrices give the results of their doubles", {
  set.seed(4)
  for (s in conversion_shapes) {
    m <- matrix(ints(prod(s)), s[1], s[2])
    l <- matrix(sample(c(TRUE, FALSE, NA), prod(s), TRUE), s[1], s[2])
    for (x in list(m, l)) {
      info <- paste(typeof(x), paste(s, collapse = " x "))
      d <- matrix(as.double(x), s[1], s[2])
      expect_same_bits(maxRow(x), maxRow(d), info)
      expect_same_bits(rowCumsum(x), rowCumsum(d), info)
      expect_same_bits(rowCumprod(x), rowCumprod(d), info)
      expect_identical(dim(rowCumsum(x)), dim(d), info = info)
    }
    den <- matrix(ints(prod(s)), s[1], s[2])
    y <- sample(c(-1L, seq(0L, s[2] + 1L)), s[1], TRUE)
    info <- paste(s, collapse = " x ")
    m_d <- matrix(as.double(m), s[1], s[2])
    den_d <- matrix(as.double(den), s[1], s[2])
    want <- yseqlogconstructor(m_d, den_d, y)
    expect_same_bits(yseqlogconstructor(m, den, y), want, info)
    expect_same_bits(yseqlogconstructor(m, den_d, y), want, info)
    expect_same_bits(yseqlogconstructor(m_d, den, y), want, info)
  }
})

test_that("lassoC takes integer coefficients, weights and norms as their doubles", {
  set.seed(5)
  for (s in conversion_shapes) {
    beta <- matrix(ints(prod(s)), s[1], s[2])
    d <- matrix(as.double(beta), s[1], s[2])
    w <- abs(ints(s[1]))
    entry <- abs(ints(s[1]))
    info <- paste(s, collapse = " x ")
    want <- lassoC(d, 0.75, as.double(w), as.double(entry))
    got <- lassoC(beta, 0.75, w, entry)
    expect_same_bits(got$betaNew, want$betaNew, info)
    expect_same_bits(got$norms, want$norms, info)
    expect_same_bits(got$lambda, want$lambda, info)
    expect_identical(dim(got$betaNew), dim(d), info = info)
    expect_same_bits(lassoC(d, 0.75, rep(3L, s[1]))$betaNew, lassoC(d, 0.75, rep(3, s[1]))$betaNew, info)
    expect_same_bits(lassoC(d, 0.75, 3L)$betaNew, lassoC(d, 0.75, rep(3, s[1]))$betaNew, info)
  }
  v <- ints(70000)
  expect_same_bits(lassoC(v, 1, rep(2L, 70000))$betaNew, lassoC(as.double(v), 1, rep(2, 70000))$betaNew, "vector")
  expect_same_bits(lassoC(v, 1, 2L)$betaNew, lassoC(as.double(v), 1, rep(2, 70000))$betaNew, "vector")
})

# The bytes R allocates while evaluating expr.
allocated <- function(expr) {
  file <- tempfile()
  on.exit(unlink(file))
  utils::Rprofmem(file, threshold = 0)
  force(expr)
  utils::Rprofmem(NULL)
  lines <- grep("^[0-9]+ :", readLines(file), value = TRUE)
  sum(as.numeric(sub(" :.*", "", lines)))
}

test_that("converting an integer matrix takes at most 256 KiB beyond the result", {
  skip_if_not(capabilities("profmem"), "R built without memory profiling")
  m <- matrix(1L, 1e5, 10)
  d <- m + 0
  budget <- 256 * 1024
  for (f in list(maxRow, rowCumsum, rowCumprod)) expect_lte(allocated(f(m)) - allocated(f(d)), budget)
  expect_lte(allocated(yseqlogconstructor(m, m, integer(1e5))) - allocated(yseqlogconstructor(d, d, integer(1e5))),
             2 * budget)
  w <- rep(1, 1e5)
  wi <- rep(1L, 1e5)
  for (weights in list(wi, 1L, 1)) expect_lte(allocated(lassoC(m, 1, weights)) - allocated(lassoC(d, 1, w)), 2 * budget)
})
