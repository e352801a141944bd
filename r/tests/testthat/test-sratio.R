test_that("faults of the input are refused with what is wrong", {
  d <- sim_sratio(60, 4, 3)
  x <- d$x
  y <- d$y
  xna <- x
  xna[5, 2] <- NA
  cases <- list(
    list(quote(sratio_path(data.frame(a = letters[1:60]), y)), "numeric matrix"),
    list(quote(sratio_path(xna, y)), "missing values in column 'z2'"),
    list(quote(sratio_path(x, replace(y, 3, NA))), "'y' has missing values (observation 3)"),
    list(quote(sratio_path(x, factor(rep("a", 60)))), "1 category"),
    list(quote(sratio_path(x, factor(y, levels = c(1, 2, 9, 3)))), "category '9' of 'y' has no observations"),
    list(quote(sratio_path(x, y, weights = rep(-1, 60))), "'weights' must be finite and at least 0"),
    list(quote(sratio_path(x, y, weights = 1:3)), "'weights' must be 60 numbers"),
    list(quote(sratio_path(x, y, weights = c(rep(0, 59), 1))), "has no observations of positive weight"),
    list(quote(sratio_path(x, y, penalty.factor = 1:2)), "'penalty.factor' must be 4 numbers"),
    list(quote(sratio_path(x, y, offset = matrix(0, 60, 3))), "'offset' must be"),
    list(quote(sratio_path(x, y, alpha = 0)), "'alpha' must be one number in (0, 1]"),
    list(quote(sratio_path(x, y, lambda = -1)), "'lambda' must be numbers of at least 0"),
    list(quote(sratio_path(x, y[-1])), "'y' has 59 observations"),
    list(quote(sratio_path(cbind(x, x[, 1] + x[, 2]), y, lambda = 0)),
         "the columns are linearly dependent: 'V5' is a combination of 'z1', 'z2'"),
    list(quote(sratio_path(x, y, penalty.factor = c(0, 1), lambda = 0.1, groups = c(1, 1, 2, 2))),
         NA))
  for (case in cases) {
    if (is.na(case[[2]])) expect_no_error(eval(case[[1]])) else expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
  }
  colnames(x) <- NULL
  expect_error(sratio_path(cbind(x, 2 * x[, 3]), y, lambda = c(0.1, 0)), "'V5' is a combination of 'V3'",
               fixed = TRUE)
})

test_that("the formula method takes factors, relevel(), subsets, weights and na.action as glm() does", {
  h <- MASS::housing
  fit <- sratio_path(Sat ~ Infl + Type + Cont, data = h, weights = Freq, lambda = 0)
  expect_identical(rownames(coef(fit, s = 0)),
                   c("(Intercept)", "InflMedium", "InflHigh", "TypeApartment", "TypeAtrium", "TypeTerrace", "ContHigh"))
  expect_identical(colnames(coef(fit, s = 0)), c("Low", "Medium"))
  expect_identical(fit$levels, c("Low", "Medium", "High"))
  h2 <- h
  h2$Infl <- relevel(h2$Infl, "High")
  fit2 <- sratio_path(Sat ~ Infl + Type + Cont, data = h2, weights = Freq, lambda = 0)
  expect_identical(rownames(coef(fit2, s = 0))[2:3], c("InflLow", "InflMedium"))
  # The same model, another reference level: the same probabilities.
  expect_equal(predict(fit2, newdata = h2, s = 0, type = "response"),
               predict(fit, newdata = h, s = 0, type = "response"), tolerance = 1e-8)
  # Frequency weights are the rows repeated.
  rows <- h[rep(seq_len(nrow(h)), h$Freq), ]
  expect_equal(coef(sratio_path(Sat ~ Infl + Type + Cont, data = rows, lambda = 0), s = 0), coef(fit, s = 0),
               tolerance = 1e-8)
  # subset and na.action, as glm() takes them.
  sub <- sratio_path(Sat ~ Infl + Type, data = h, weights = Freq, subset = Cont == "Low", lambda = 0)
  expect_equal(coef(sub, s = 0), coef(sratio_path(Sat ~ Infl + Type, data = h[h$Cont == "Low", ], weights = Freq,
                                                  lambda = 0), s = 0))
  hna <- h
  hna$Freq[c(2, 7)] <- NA
  omitted <- sratio_path(Sat ~ Infl + Type + Cont, data = hna, weights = Freq, lambda = 0)
  expect_equal(omitted$nobs, nrow(h) - 2)
  expect_error(sratio_path(Sat ~ Infl + Type + Cont, data = hna, weights = Freq, na.action = na.fail), "missing")
})

test_that("a factor is one group under groups = 'term', its dummies apart under 'column'", {
  h <- MASS::housing
  entered <- function(fit, cols) apply(abs(fit$beta[cols, , , drop = FALSE]) > 0, 1, function(on) which(apply(on, 2, any))[1])
  term <- sratio_path(Sat ~ Infl + Type + Cont, data = h, weights = Freq)
  column <- sratio_path(Sat ~ Infl + Type + Cont, data = h, weights = Freq, groups = "column")
  e <- entered(term, c("InflMedium", "InflHigh", "TypeApartment", "TypeAtrium", "TypeTerrace"))
  expect_equal(unname(e[1]), unname(e[2]))
  expect_equal(length(unique(e[3:5])), 1)
  e <- entered(column, c("InflMedium", "InflHigh"))
  expect_false(e[1] == e[2])
  expect_identical(term$group.names, c("Infl", "Type", "Cont"))
  expect_identical(term$df[1], 0L)
  expect_identical(max(term$df), 3L)
  expect_identical(max(column$df), 6L)
})

test_that("the path's top is the smallest penalty with every group out", {
  d <- sim_sratio(300, 6, 4, seed = 2)
  for (penalty in c("group", "lasso")) {
    at_top <- sratio_path(d$x, d$y, penalty = penalty, nlambda = 2, lambda.min.ratio = 0.999)
    expect_identical(at_top$df[1], 0L)
    expect_gt(at_top$df[2], 0L)
    expect_equal(at_top$lambda[2] / at_top$lambda[1], 0.999)
  }
  fit <- sratio_path(d$x, d$y, nlambda = 5, lambda.min.ratio = 0.01)
  expect_equal(fit$lambda[5] / fit$lambda[1], 0.01)
  expect_length(fit$lambda, 5)
  # An unpenalised group is in from the top; a larger factor lowers the level a group enters at.
  pf <- c(0, 1, 1, 1, 1, 1)
  f0 <- sratio_path(d$x, d$y, penalty.factor = pf)
  expect_true(all(apply(abs(f0$beta[1, , ]), 2, max) > 0))
  heavy <- sratio_path(d$x, d$y, penalty.factor = c(5, 1, 1, 1, 1, 1), lambda = f0$lambda)
  light <- sratio_path(d$x, d$y, lambda = f0$lambda)
  first <- function(fit) which(apply(abs(fit$beta[1, , ]), 2, max) > 0)[1]
  expect_gt(first(heavy), first(light))
})

test_that("every level meets the optimality bound, with weights, factors, ridge mix and offsets", {
  d <- sim_sratio(400, 6, 4, seed = 3)
  codes <- as.integer(d$y) - 1L
  w <- rep(c(0.5, 1, 2), length.out = 400)
  off <- seq(-0.5, 0.5, length.out = 400)
  cases <- list(
    list(args = list(), check = list()),
    list(args = list(weights = w), check = list(w = w)),
    list(args = list(penalty = "lasso"), check = list()),
    list(args = list(penalty = "lasso", penalty.factor = c(0, 1, 2, 1, 1, 3)), check = list(pf = c(0, 1, 2, 1, 1, 3))),
    list(args = list(groups = c(1, 1, 2, 2, 3, 3), penalty.factor = c(1, 2, 0.5)), check = list(pf = c(1, 2, 0.5))),
    list(args = list(alpha = 0.5), check = list(alpha = 0.5)),
    list(args = list(standardize = FALSE), check = list(standardize = FALSE)),
    list(args = list(offset = off), check = list(offset = off)))
  for (case in cases) {
    fit <- do.call(sratio_path, c(list(d$x, d$y, nlambda = 12), case$args))
    expect_true(all(fit$converged))
    ratio <- do.call(optimality, c(list(fit, d$x, codes), case$check))
    expect_true(all(ratio <= 1), label = paste(deparse(case$args), "bound / thresh", max(ratio)))
  }
})

test_that("an offset enters the linear predictors", {
  d <- sim_sratio(300, 3, 3, seed = 4)
  base <- sratio_path(d$x, d$y, lambda = 0)
  shifted <- sratio_path(d$x, d$y, lambda = 0, offset = 0.5 * d$x[, 1])
  expect_equal(coef(shifted, s = 0)["z1", ], coef(base, s = 0)["z1", ] - 0.5, tolerance = 1e-7)
  expect_error(predict(shifted, d$x, s = 0), "newoffset")
  expect_equal(predict(shifted, d$x, s = 0, newoffset = 0.5 * d$x[, 1]), predict(base, d$x, s = 0), tolerance = 1e-7)
  frame <- data.frame(y = d$y, d$x)
  viaformula <- sratio_path(y ~ z1 + z2 + z3 + offset(0.5 * z1), data = frame, lambda = 0)
  expect_equal(coef(viaformula, s = 0), coef(shifted, s = 0), tolerance = 1e-9)
})

test_that("the response is a factor, an ordered factor or sorted numbers", {
  d <- sim_sratio(200, 3, 3, seed = 5)
  f <- coef(sratio_path(d$x, d$y, lambda = 0), s = 0)
  expect_equal(coef(sratio_path(d$x, as.integer(d$y) * 10, lambda = 0), s = 0), f, ignore_attr = TRUE)
  expect_equal(coef(sratio_path(d$x, factor(d$y, ordered = TRUE), lambda = 0), s = 0), f)
  expect_identical(colnames(coef(sratio_path(d$x, as.integer(d$y) * 10, lambda = 0), s = 0)), c("10", "20"))
  # K = 2: a logistic model of the first level, glm's signs reversed.
  y2 <- factor(d$y == 1)
  g <- glm(y2 ~ d$x, family = binomial, control = glm.control(epsilon = 1e-14, maxit = 100))
  expect_equal(as.vector(coef(sratio_path(d$x, y2, lambda = 0), s = 0)), -unname(coef(g)), tolerance = 1e-7)
})

test_that("coef() and predict() give R's shapes and names; a penalty off the path is fitted there", {
  h <- MASS::housing
  fit <- sratio_path(Sat ~ Infl + Type + Cont, data = h, weights = Freq, nlambda = 10)
  expect_identical(dim(coef(fit)), c(7L, 2L, 10L))
  expect_identical(dim(coef(fit, s = fit$lambda[3])), c(7L, 2L))
  link <- predict(fit, newdata = h[1:5, ], s = fit$lambda[10])
  expect_identical(dim(link), c(5L, 2L))
  expect_identical(colnames(link), c("Low", "Medium"))
  prob <- predict(fit, newdata = h[1:5, ], s = fit$lambda[10], type = "response")
  expect_identical(colnames(prob), c("Low", "Medium", "High"))
  expect_equal(unname(rowSums(prob)), rep(1, 5), tolerance = 1e-15)
  expect_equal(prob[, "Low"], plogis(link[, "Low"]))
  cls <- predict(fit, newdata = h[1:5, ], s = fit$lambda[10], type = "class")
  expect_identical(levels(cls), c("Low", "Medium", "High"))
  expect_identical(as.character(cls), colnames(prob)[max.col(prob, ties.method = "first")])
  expect_identical(dim(predict(fit, newdata = h[1:5, ], type = "response")), c(5L, 3L, 10L))
  # A level of newdata the fit has not seen is refused by model.frame.
  bad <- h[1:2, ]
  bad$Infl <- factor(c("None", "Low"))
  expect_error(predict(fit, newdata = bad, s = fit$lambda[2]))
  # Off the path: the fit at that penalty, as a path through it gives.
  s <- sqrt(fit$lambda[4] * fit$lambda[5])
  direct <- sratio_path(Sat ~ Infl + Type + Cont, data = h, weights = Freq, lambda = c(fit$lambda[1:4], s))
  expect_equal(coef(fit, s = s), coef(direct, s = s), tolerance = 1e-8)
  # The default method predicts from a matrix with the fit's columns.
  d <- sim_sratio(100, 3, 3, seed = 6)
  m <- sratio_path(d$x, d$y, nlambda = 5)
  expect_identical(dim(predict(m, d$x[1:4, ], s = m$lambda[5], type = "response")), c(4L, 3L))
  expect_error(predict(m, d$x[, 1:2], s = m$lambda[5]), "2 columns")
})

test_that("a column the strong rule screens out but that must enter is brought back by the check over all groups", {
  # a and b, correlated -0.9, enter together at the top; c is orthogonal
  # to the residual there (its gradient 0, so the strong rule leaves it
  # out at 0.7 of the top), but lies along a + b, so its gradient grows
  # about 4.5 times as fast as theirs and it must enter by then.
  set.seed(3)
  n <- 500
  u <- rnorm(n)
  v <- rnorm(n)
  x1 <- u
  x2 <- -0.9 * u + sqrt(1 - 0.81) * v
  z <- (x1 + x2) / sd(x1 + x2)
  y <- factor(ifelse(runif(n) < plogis(2 * z), "stop", "go"), levels = c("stop", "go"))
  r0 <- (y == "stop") - mean(y == "stop")
  e <- rnorm(n)
  e <- e - sum(e * r0) / sum(r0^2) * r0
  x <- cbind(a = x1, b = x2, c = z - sum(z * r0) / sum(r0^2) * r0 + 0.1 * e)
  codes <- as.integer(y) - 1L
  for (penalty in c("lasso", "group")) {
    top <- sratio_path(x, y, penalty = penalty, nlambda = 1)$lambda.max
    f <- sratio_path(x, y, penalty = penalty, lambda = c(top, 0.7 * top))
    expect_identical(f$screened.back, c(0L, 1L), label = penalty)
    expect_true(f$beta["c", 1, 2] != 0, label = penalty)
    expect_true(all(f$converged))
    expect_true(all(optimality(f, x, codes) <= 1), label = penalty)
    # Along a finer path too, every level meets the bound.
    g <- sratio_path(x, y, penalty = penalty, nlambda = 20)
    expect_true(all(optimality(g, x, codes) <= 1), label = penalty)
  }
})

test_that("levels that do not converge and separated data are reported", {
  d <- sim_sratio(200, 3, 3, seed = 7)
  expect_warning(f <- sratio_path(d$x, d$y, nlambda = 4, maxit = 3), "did not converge in 3 iterations: levels 2, 3, 4")
  expect_identical(f$converged, c(TRUE, FALSE, FALSE, FALSE))
  expect_identical(f$iterations[2:4], c(3L, 3L, 3L))
  x <- cbind(sep = c(0.1, 0.4, 0.2, 0.3, 0.6, 0.9, 0.7, 0.8), other = c(1, 2, 1.5, 0.5, 1, 2, 0.7, 1.2))
  y <- factor(rep(c("a", "b"), each = 4))
  msgs <- character()
  withCallingHandlers(s <- sratio_path(x, y, lambda = 0, maxit = 20000),
                      warning = function(w) { msgs <<- c(msgs, conditionMessage(w)); invokeRestart("muffleWarning") })
  expect_match(msgs, "the data are separated at the step\\(s\\) of category 'a' by 'sep'", all = FALSE)
  expect_match(s$separation, "'sep'")
  expect_false(grepl("'other'", s$separation))
  # A penalty bounds the coefficients: no separation there.
  expect_silent(sratio_path(x, y, lambda = 0.05))
})

test_that("print(), summary() and plot() show the path", {
  fit <- sratio_path(Sat ~ Infl + Type + Cont, data = MASS::housing, weights = Freq, nlambda = 8)
  out <- capture.output(print(fit))
  expect_match(out[4], "Df +%Dev +Lambda")
  expect_length(out, 4 + 8)
  s <- capture.output(summary(fit))
  expect_true(any(grepl("Infl", s)))
  expect_true(any(grepl("Low < Medium < High", s)))
  file <- tempfile(fileext = ".pdf")
  pdf(file)
  plot(fit)
  dev.off()
  expect_gt(file.size(file), 1000)
})

test_that("predict() builds new data's design with the fit's contrasts", {
  h <- MASS::housing
  old <- options(contrasts = c("contr.sum", "contr.poly"))
  fit <- sratio_path(Sat ~ Infl + Type + Cont, data = h, weights = Freq, lambda = 0)
  at_fit <- predict(fit, newdata = h[1:6, ], s = 0, type = "response")
  options(old)
  expect_identical(rownames(coef(fit, s = 0))[2:3], c("Infl1", "Infl2"))
  expect_equal(predict(fit, newdata = h[1:6, ], s = 0, type = "response"), at_fit)
})
