# NALT.so is the library itself: a host resolves its routines by name.
test_that("the routines are callable by name through .C", {
  m <- c(1, -2, 3, 5, -4, 0.5)
  expect_true(all(vapply(c("lassoC", "yseqlogconstructor", "maxRow", "rowCumsum", "rowCumprod"),
                         is.loaded, NA, PACKAGE = "NALT")))
  expect_bits(.C("maxRow", m, 2L, 3L, rowMax = double(2), PACKAGE = "NALT")$rowMax, c(3, 5))
  expect_bits(.C("rowCumsum", m, 2L, 3L, cumMat = double(6), PACKAGE = "NALT")$cumMat, c(1, -2, 4, 3, 0, 3.5))
  expect_bits(.C("rowCumprod", m, 2L, 3L, cumMat = double(6), PACKAGE = "NALT")$cumMat, c(1, -2, 3, -10, -12, -5))
  r <- .C("yseqlogconstructor", c(1, 2, 3, 4, 5, 6), c(2, 4, 4, 8, 10, 12), 2L, 3L, c(1L, 0L),
          res = double(6), PACKAGE = "NALT")
  expect_bits(r$res, c(0.5, 0.25, 0.25, 0, 0, 0))
  r <- .C("lassoC", beta = c(4, 4, 4, 4), lambda = 1, weights = 1, 4L, 1L, norms = 0, betaNew = double(4),
          PACKAGE = "NALT")
  expect_bits(c(r$lambda, r$norms, r$betaNew), c(2, 8, 3, 3, 3, 3))
})

test_that("the glue's own entry points are not found by name", {
  expect_false(is.loaded("R_init_nalt_r", PACKAGE = "NALT"))
  expect_error(.Call("maxRow", matrix(1), PACKAGE = "nalt_r"))
})

test_that("NALT.so exports exactly the five routines", {
  skip_if_not(Sys.info()[["sysname"]] == "Linux" && nzchar(Sys.which("nm")), "needs Linux and nm")
  lib <- system.file("libs", paste0("NALT", .Platform$dynlib.ext), package = "NALT")
  symbols <- system2("nm", c("-D", "--defined-only", shQuote(lib)), stdout = TRUE)
  expect_setequal(sub(".* ", "", symbols), c("lassoC", "maxRow", "rowCumprod", "rowCumsum", "yseqlogconstructor"))
})
