# The worked fit of nalt_fit for R users, on the package's sratio_path():
# synthetic data from a stopping-ratio model, the group-lasso path, its
# plot and the coefficients at one level.
#
#   Rscript nalt_fit.R [n] [p] [K] [true] [plot.pdf]   (NALT installed, or on R_LIBS)

library(NALT)

args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args) >= 1) as.integer(args[1]) else 2000L
p <- if (length(args) >= 2) as.integer(args[2]) else 20L
K <- if (length(args) >= 3) as.integer(args[3]) else 4L
true <- if (length(args) >= 4) as.integer(args[4]) else 4L
plot_file <- if (length(args) >= 5) args[5] else "path.pdf"

# Covariates 1 .. true have an effect at every step; the rest none.
set.seed(1)
x <- matrix(rnorm(n * p), n, p, dimnames = list(NULL, paste0("x", seq_len(p))))
B <- matrix(0, p, K - 1)
B[seq_len(true), ] <- rnorm(true * (K - 1), sd = 0.8)
eta <- x %*% B
y <- apply(eta, 1, function(e) {
  stop_at <- which(runif(K - 1) < plogis(e))
  if (length(stop_at)) stop_at[1] else K
})
y <- factor(y, levels = seq_len(K), labels = paste0("c", seq_len(K)))

fit <- sratio_path(x, y, nlambda = 20, lambda.min.ratio = 0.02)
path <- data.frame(penalty = fit$lambda, active = fit$df, deviance = fit$deviance,
                   iterations = fit$iterations)
print(path, digits = 4)
pdf(plot_file)
plot(fit)
invisible(dev.off())
cat("path plot:", plot_file, sprintf("(%d bytes)", file.size(plot_file)), "\n")
print(round(coef(fit, s = fit$lambda[10]), 4))
