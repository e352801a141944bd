# Doubles compared bit for bit, the sign of zero included; any NaN (NA
# among them) matches any NaN.
expect_bits <- function(got, want) {
  lab <- deparse(substitute(got))
  got <- as.vector(got)
  want <- as.vector(want)
  bits <- function(x) ifelse(is.na(x), "NaN", vapply(x, function(v) paste(writeBin(v, raw()), collapse = ""), ""))
  if (length(got) != length(want)) {
    fail(sprintf("%s has length %d, not %d", lab, length(got), length(want)))
  } else {
    differ <- which(bits(as.double(got)) != bits(as.double(want)))
    expect(length(differ) == 0, if (length(differ)) {
      k <- differ[1]
      sprintf("%s differs at %d of %d positions, first at [%d]: got %s, want %s", lab, length(differ),
              length(got), k, format(got[k], digits = 17), format(want[k], digits = 17))
    } else "")
  }
  invisible(got)
}

mz <- -0  # 1 / mz is -Inf

# Random doubles mixing the values where rules show: signed zeros, NaN, NA,
# infinities, subnormals, huge values and small integers.
awkward <- function(n) {
  pool <- c(0, mz, NaN, NA, Inf, -Inf, 5e-324, -2.5e-310, 1e300, -1e300, 1, -1, 2, 0.5, 3)
  x <- rnorm(n) * 10^sample(-3:3, n, TRUE)
  pick <- runif(n) < 0.3
  x[pick] <- sample(pool, sum(pick), TRUE)
  x
}
