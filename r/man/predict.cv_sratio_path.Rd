\name{predict.cv_sratio_path}
\alias{predict.cv_sratio_path}
\alias{coef.cv_sratio_path}
\alias{plot.cv_sratio_path}
\alias{print.cv_sratio_path}
\title{Coefficients, Predictions and Plots of a Cross-Validated Path}
\description{Methods for the results of \code{\link{cv_sratio_path}}.}
\usage{
\method{predict}{cv_sratio_path}(object, newx, s = c("lambda.1se", "lambda.min"), ...)
\method{coef}{cv_sratio_path}(object, s = c("lambda.1se", "lambda.min"), ...)
\method{plot}{cv_sratio_path}(x, sign.lambda = 1, ...)
\method{print}{cv_sratio_path}(x, digits = max(3, getOption("digits") - 3), ...)
}
\arguments{
  \item{object, x}{a result of \code{\link{cv_sratio_path}}.}
  \item{newx}{as for \code{\link{predict.sratio_path}}.}
  \item{s}{the penalty: \code{"lambda.1se"} (the default),
    \code{"lambda.min"} or numbers.}
  \item{sign.lambda}{\code{-1} to plot against \eqn{-\log \lambda}.}
  \item{digits}{significant digits.}
  \item{\dots}{passed to the full data's fit's \code{predict()} or
    \code{coef()} (\code{type}, \code{newdata}, \code{newoffset}), or to
    \code{plot()}.}
}
\details{
  \code{coef()} and \code{predict()} are those of the full data's fit,
  \code{object$sratio.fit}, at the penalty that \code{s} names.
  \code{plot()} draws \code{cvm} against \eqn{\log \lambda} with error
  bars from \code{cvlo} to \code{cvup}, the number of groups in the model
  along the top and dotted vertical lines at \code{lambda.min} and
  \code{lambda.1se}, as glmnet's plot of \code{cv.glmnet()}; a penalty of 0
  is left out.  \code{print()} gives the call, the measure and, for
  \code{lambda.min} and \code{lambda.1se}, the penalty, its index, the
  measure, its standard error and the groups in the model.
}
\value{
  \code{coef()} and \code{predict()}: as for \code{\link{coef.sratio_path}}
  and \code{\link{predict.sratio_path}}.  \code{plot()} and
  \code{print()}: \code{x}, invisibly.
}
\examples{
h <- MASS::housing
rows <- h[rep(seq_len(nrow(h)), h$Freq), c("Sat", "Infl", "Type", "Cont")]
set.seed(2)
cv <- cv_sratio_path(Sat ~ Infl + Type + Cont, data = rows, nfolds = 5,
                     type.measure = "brier", nlambda = 30)
cv
plot(cv)
coef(cv, s = "lambda.min")
p <- predict(cv, newdata = h[c(1, 30, 60), ], type = "response")
round(rowSums(p), 12)                          # 1 1 1
predict(cv, newdata = h[c(1, 30, 60), ], type = "class")
}
