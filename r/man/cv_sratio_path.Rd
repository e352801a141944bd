\name{cv_sratio_path}
\alias{cv_sratio_path}
\alias{cv_sratio_path.default}
\alias{cv_sratio_path.formula}
\title{Cross-Validation of a Stopping-Ratio Path}
\description{
  Chooses the penalty of \code{\link{sratio_path}} by \eqn{k}-fold
  cross-validation, with folds stratified by the response, as
  \code{cv.glmnet()} chooses glmnet's.  The folds can run in parallel, on
  the cores of one machine or on a cluster, through the \pkg{future}
  framework.
}
\usage{
cv_sratio_path(x, ...)

\method{cv_sratio_path}{default}(x, y, weights = NULL, offset = NULL,
               lambda = NULL, ..., nfolds = 10, foldid = NULL,
               type.measure = c("deviance", "class", "brier"))

\method{cv_sratio_path}{formula}(formula, data, weights, subset, na.action,
               groups = c("term", "column"), ..., offset, nfolds = 10,
               foldid = NULL, type.measure = c("deviance", "class", "brier"))
}
\arguments{
  \item{x, y, weights, offset, lambda, formula, data, subset, na.action, groups}{as for
    \code{\link{sratio_path}}.}
  \item{\dots}{the other arguments of \code{\link{sratio_path}}
    (\code{penalty}, \code{nlambda}, \code{alpha}, \dots), for the fit of
    the full data and of every fold.}
  \item{nfolds}{the number of folds, at least 2 and at most the number of
    observations (of positive weight) of the smallest category.  Ignored
    with \code{foldid}.}
  \item{foldid}{the fold of each observation (numbers or a factor), instead
    of folds drawn at random.  Every fold's training set must hold each
    category.}
  \item{type.measure}{the measure of each held-out observation:
    \code{"deviance"}, \eqn{-2 \log P(Y = y)}; \code{"class"}, 1 where the
    most likely category is not \eqn{y}, else 0; \code{"brier"},
    \eqn{\sum_k (P(Y = k) - [y = k])^2}.}
}
\details{
  The penalties are those of the fit of the full data; each fold is left
  out in turn, the others fitted at those penalties and the measure taken
  on the held-out observations.  \code{cvm} is the mean of the measure over
  all observations, weighted by their weights, and \code{cvsd} the
  weighted standard deviation of the folds' means (each weighted by its
  fold's total weight) divided by \eqn{\sqrt{\mathrm{nfolds} - 1}}, as
  \code{cv.glmnet()} computes it.  \code{lambda.min} is the largest
  penalty at which \code{cvm} is least; \code{lambda.1se} the largest
  penalty whose \code{cvm} is at most that least \code{cvm} plus its
  \code{cvsd}.

  Drawn folds are stratified by the response: each category's
  observations are spread evenly over the folds (their counts differ by at
  most 1 between folds, as do the folds' sizes), so each fold holds every
  category and each training set does too.  That is why \code{nfolds} can
  be at most the smallest category's count; for more folds, give
  \code{foldid}.  A given \code{foldid} with a fold that holds every
  observation of a category is refused, naming the fold and the category.

  The fold ids are drawn once, in the calling session, by R's random number
  generator: \code{set.seed()} makes the result reproducible.  The folds'
  fits draw no random numbers.  When \pkg{future.apply} is installed, the
  folds run through \code{future.apply::future_lapply()}, on the back end
  that \code{future::plan()} chooses: \code{plan(multisession)} on the
  cores of this machine, \code{plan(cluster, workers = ...)} on other
  machines (each with \pkg{NALT} installed), or a scheduler's back end
  such as \pkg{future.batchtools}.  Without it they run one after another.
  The results are the same, bit for bit, on every back end.

  The formula method builds the design once, so that every fold has the
  full data's columns and factor levels, and cross-validates it by the
  default method.  A fold's warnings and errors name the fold.
}
\value{
  An object of class \code{"cv_sratio_path"}: a list with
  \item{lambda}{the penalties, of the full data's fit.}
  \item{cvm, cvsd, cvup, cvlo}{the mean measure at each penalty, its
    standard error, and \code{cvm} plus and minus \code{cvsd}.}
  \item{nzero}{the groups in the model at each penalty, in the full data's
    fit.}
  \item{name}{the measure's name, named by \code{type.measure}.}
  \item{lambda.min, lambda.1se, index}{the two chosen penalties and their
    indices in \code{lambda}.}
  \item{sratio.fit}{the fit of the full data, an \code{"sratio_path"}.}
  \item{foldid}{the fold of each observation, numbered from 1.}
  \item{type.measure, call}{the measure and the call.}
}
\seealso{\code{\link{predict.cv_sratio_path}} for \code{coef()},
  \code{predict()}, \code{plot()} and \code{print()};
  \code{\link{sratio_path}}.}
\examples{
h <- MASS::housing
rows <- h[rep(seq_len(nrow(h)), h$Freq), c("Sat", "Infl", "Type", "Cont")]
set.seed(1)
cv <- cv_sratio_path(Sat ~ Infl + Type + Cont, data = rows, nfolds = 5)
cv
table(cv$foldid, rows$Sat)
plot(cv)
coef(cv)

# The folds on 2 cores of this machine: the same numbers.
if (requireNamespace("future.apply", quietly = TRUE)) {
  old <- future::plan(future::multisession, workers = 2)
  set.seed(1)
  cv2 <- cv_sratio_path(Sat ~ Infl + Type + Cont, data = rows, nfolds = 5)
  future::plan(old)
  identical(cv2$cvm, cv$cvm)
}
}
