# Against plain R double arithmetic, one operation at a time, over random
# shapes around the vector widths and block sizes.
shapes <- list(c(1, 1), c(2, 7), c(3, 5), c(8, 9), c(9, 3), c(257, 17), c(1025, 20), c(300, 1), c(5, 0), c(0, 4))

columns <- function(m) lapply(seq_len(ncol(m)), function(j) m[, j])

test_that("row routines match left-to-right arithmetic", {
  set.seed(1)
  for (s in shapes) {
    m <- matrix(awkward(prod(s)), s[1], s[2])
    info <- paste(s, collapse = " x ")
    want_sum <- unlist(Reduce(`+`, columns(m), accumulate = TRUE, init = rep(0, nrow(m)))[-1])
    want_prod <- unlist(Reduce(`*`, columns(m), accumulate = TRUE, init = rep(1, nrow(m)))[-1])
    expect_bits(rowCumsum(m), if (length(m)) want_sum else double(0))
    expect_bits(rowCumprod(m), if (length(m)) want_prod else double(0))
    if (ncol(m) > 0) {
      greater <- function(acc, x) ifelse(!is.na(x > acc) & x > acc, x, acc)
      expect_bits(maxRow(m), Reduce(greater, columns(m)[-1], m[, 1]))
    }
  }
})

test_that("yseqlogconstructor matches the per-position rule", {
  set.seed(2)
  for (s in shapes) {
    num <- matrix(awkward(prod(s)), s[1], s[2])
    den <- matrix(awkward(prod(s)), s[1], s[2])
    y <- sample(c(-2L, -.Machine$integer.max, seq(0L, s[2] + 1L)), s[1], TRUE)
    j <- col(num) - 1L
    c <- matrix(rep(y, s[2]), s[1], s[2])
    want <- ifelse(j < c, num / den, ifelse(j == c, 1 / den, 0))
    expect_bits(yseqlogconstructor(num, den, y), want)
  }
})

test_that("lassoC matches the per-group rule", {
  set.seed(3)
  for (s in shapes) {
    beta <- matrix(awkward(prod(s)), s[1], s[2])
    weights <- abs(awkward(s[1]))
    entry <- abs(awkward(s[1]))
    lambda <- 0.75
    r <- lassoC(beta, lambda, weights, entry)
    if (s[2] == 1) {
      t <- lambda * weights
      expect_bits(r$norms, t)
      expect_bits(r$betaNew, ifelse(!is.na(beta > t) & beta > t, beta - t,
                                    ifelse(!is.na(-t > beta) & -t > beta, beta + t, 0)))
      expect_bits(r$lambda, lambda)
    } else {
      scaled <- lambda * sqrt(s[2])
      acc <- Reduce(function(a, b) a + b * b, columns(beta), entry)
      d <- sqrt(acc)
      e <- scaled * weights
      kept <- !is.na(d > e) & d > e
      f <- 1 - e / d
      expect_bits(r$lambda, scaled)
      expect_bits(r$norms, d)
      expect_bits(r$betaNew, ifelse(matrix(rep(kept, s[2]), s[1], s[2]), beta * f, 0))
    }
  }
})
