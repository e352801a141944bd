# A matrix of more than 2^31 - 1 elements (16 GiB of doubles): run only when
# NALT_TEST_LONG_VECTORS is set, on a machine with the memory.
test_that("matrices past 2^31 elements are addressed in full", {
  skip_if(Sys.getenv("NALT_TEST_LONG_VECTORS") == "", "set NALT_TEST_LONG_VECTORS to run")
  nr <- 2^20; nc <- 2049L
  m <- matrix(0, nr, nc)
  m[nr, nc] <- 5        # position 2^31 + 2^20 - 1, past the 32-bit range
  m[nr - 1, 1] <- -1
  got <- maxRow(m)
  expect_bits(got[c(1, nr - 1, nr)], c(0, 0, 5))
  m[nr - 1, ] <- -1
  expect_bits(maxRow(m)[nr - 1], -1)
})

test_that("a vector of more than 2^31 - 1 coefficients is refused before anything is allocated", {
  skip_if(Sys.getenv("NALT_TEST_LONG_VECTORS") == "", "set NALT_TEST_LONG_VECTORS to run")
  expect_error(lassoC(logical(2^31), 1, 1), "'beta' has 2147483648 coefficients")
})
