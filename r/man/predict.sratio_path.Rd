\name{predict.sratio_path}
\alias{predict.sratio_path}
\alias{coef.sratio_path}
\alias{plot.sratio_path}
\alias{print.sratio_path}
\alias{summary.sratio_path}
\alias{print.summary.sratio_path}
\title{Coefficients, Predictions and Plots of a Stopping-Ratio Path}
\description{Methods for the fits of \code{\link{sratio_path}}.}
\usage{
\method{predict}{sratio_path}(object, newx, s = NULL,
        type = c("link", "response", "class"), newdata = NULL,
        newoffset = NULL, ...)
\method{coef}{sratio_path}(object, s = NULL, ...)
\method{plot}{sratio_path}(x, label = TRUE, ...)
\method{print}{sratio_path}(x, digits = max(3, getOption("digits") - 3), ...)
\method{summary}{sratio_path}(object, ...)
}
\arguments{
  \item{object, x}{a fit of \code{\link{sratio_path}}.}
  \item{newx}{a matrix (or a sparse matrix) with the fit's columns, for a
    fit of the default method (or of the formula method, its design
    without the intercept).}
  \item{newdata}{a data frame, for a fit of the formula method: its design
    is made by the fit's terms, factor levels and contrasts.}
  \item{s}{penalties.  \code{NULL}: every level of the path.  A penalty off
    the path is fitted there, exactly, starting from the nearest level.}
  \item{type}{\code{"link"}: the linear predictors, \eqn{n} by
    \eqn{K - 1}; \code{"response"}: the category probabilities, \eqn{n} by
    \eqn{K}, each row summing to 1; \code{"class"}: the most likely
    category, a factor with the response's levels.}
  \item{newoffset}{the offset of the new observations, for a fit with one.}
  \item{label}{whether to label each group's line by its name.}
  \item{digits}{significant digits of the penalties.}
  \item{\dots}{passed to \code{matplot()} by \code{plot()}; ignored
    otherwise.}
}
\details{
  The probabilities are \eqn{P(Y = k) = p_k \prod_{l < k} (1 - p_l)} with
  \eqn{p_k = P(Y = k \mid Y \ge k)}, the products by
  \code{\link{rowCumprod}}; the most likely category is the first of the
  row's maxima by \code{\link{maxRow}}.

  \code{plot()} draws each group's coefficient norm (on the original scale,
  over its columns and steps) against \eqn{\log \lambda}, the path from its
  top on the left, the number of groups in the model along the top, as
  glmnet's path plot.  \code{print()} gives one row per level: the groups
  in the model, the percentage of the null deviance explained and the
  penalty.  \code{summary()} lists the groups by the penalty at which they
  enter and the groups in the model at each level.
}
\value{
  \code{coef()}: with one \code{s}, a \eqn{(p + 1)} by \eqn{(K - 1)} matrix,
  rows \code{(Intercept)} and the design's columns, a column per step;
  otherwise an array with a third dimension, the levels.
  \code{predict()}: with one \code{s}, the matrix or factor described
  under \code{type}; otherwise an array (or a data frame of factors) with
  one slice per level.
}
\examples{
fit <- sratio_path(Sat ~ Infl + Type + Cont, data = MASS::housing, weights = Freq)
plot(fit)
summary(fit)
new <- MASS::housing[c(1, 30, 60), ]
p <- predict(fit, newdata = new, s = 0.005, type = "response")
round(p, 3)
round(rowSums(p), 12)                          # 1 1 1
predict(fit, newdata = new, s = 0.005, type = "class")
dim(coef(fit))
}
