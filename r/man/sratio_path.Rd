\name{sratio_path}
\alias{sratio_path}
\alias{sratio_path.default}
\alias{sratio_path.formula}
\title{Penalised Stopping-Ratio Models along a Path of Penalties}
\description{
  Fits a stopping-ratio (sequential logit) model of an ordered categorical
  response with a group-lasso or lasso penalty, at each of a sequence of
  penalties \eqn{\lambda}, from a matrix or from a formula with factors,
  weights and offsets.
}
\usage{
sratio_path(x, ...)

\method{sratio_path}{default}(x, y, weights = NULL, penalty = c("group", "lasso"),
            lambda = NULL, nlambda = 100,
            lambda.min.ratio = if (n > p) 1e-4 else 1e-2, penalty.factor = NULL,
            standardize = TRUE, thresh = 1e-10, maxit = 1e5, offset = NULL,
            alpha = 1, groups = NULL, ...)

\method{sratio_path}{formula}(formula, data, weights, subset, na.action,
            groups = c("term", "column"), ..., offset)
}
\arguments{
  \item{x}{a numeric matrix of covariates, one row per observation (no
    intercept column; the model has one per step), or a sparse matrix of
    the \pkg{Matrix} package (taken as a \code{"dgCMatrix"}), which stays
    sparse: the products run over its non-zeros and its standardisation
    is implicit, with the dense matrix's fit.  For the generic, the
    matrix or a formula.}
  \item{y}{the response: a factor (its levels, in order, are the ordered
    categories), an ordered factor, or a vector of numbers whose sorted
    distinct values are the categories.  At least 2 categories, each with an
    observation of positive weight.}
  \item{weights}{non-negative observation weights, one per observation.
    Frequency weights give the same fit as the rows repeated.}
  \item{penalty}{\code{"group"}: the coefficients of a group's columns at
    all \eqn{K - 1} steps enter or leave together; \code{"lasso"}: each
    coefficient on its own.}
  \item{lambda}{the penalties to fit, in the order given; \code{NULL}: a
    path of \code{nlambda} penalties from its top down to
    \code{lambda.min.ratio} times the top, evenly spaced on the log scale.}
  \item{nlambda, lambda.min.ratio}{the path's length and its end, as a
    fraction of its top.}
  \item{penalty.factor}{one multiplier of the penalty per group (per column
    under the lasso); 0 leaves that group unpenalised.  Used as given:
    unlike glmnet, the factors are not rescaled to sum to the number of
    groups.}
  \item{standardize}{whether the penalty applies to the coefficients of
    the columns standardised to weighted mean 0 and variance 1 (divisor the
    sum of the weights), as glmnet's does.  The columns are always centred;
    the coefficients are reported on the original scale.}
  \item{thresh}{each penalty level ends where the objective has a
    subgradient of Euclidean norm at most \code{thresh} at the coefficients
    (on the standardised scale).}
  \item{maxit}{iterations a level at most: cycles of coordinate descent
    over its working set.}
  \item{offset}{a vector of \code{n} numbers, added to every step's linear
    predictor, or an \code{n} by \eqn{K - 1} matrix, one column per step,
    as in \code{glm()}.  The formula method also takes \code{offset()}
    terms.}
  \item{alpha}{in (0, 1]: the mix of the group (or lasso) penalty with a
    ridge term, with glmnet's meaning (below).}
  \item{groups}{default method: the group of each column (numbers or
    labels; \code{NULL}: a group per column).  Formula method:
    \code{"term"}, a term's columns (a factor's dummies) form one group;
    \code{"column"}, each column of the design its own.}
  \item{formula, data, subset, na.action}{as for \code{\link{glm}}: the
    design is \code{model.matrix()}'s, with the factors' own level order
    and contrasts (so \code{relevel()} chooses the reference level) and R's
    names.  \code{na.action} defaults to \code{na.omit}, as in
    \code{glm()}.}
  \item{\dots}{for the formula method, the default method's arguments.}
}
\details{
  With \eqn{K} ordered categories the model has, for observation \eqn{i}
  and step \eqn{k = 1, \dots, K - 1},
  \deqn{P(Y_i = k \mid Y_i \ge k) = \mathrm{logit}^{-1}(\alpha_k + o_{ik} + x_i^\top \beta_k).}{P(Y = k | Y >= k) = plogis(alpha_k + offset_ik + x_i' beta_k).}
  With \eqn{K = 2} it is a logistic model of the first level: every sign
  is the reverse of \code{glm(family = binomial)}'s, which models the
  second.

  At each penalty \eqn{\lambda} the fit minimises, over the standardised
  columns,
  \deqn{-\frac{1}{\sum_i w_i} \sum_i w_i \log L_i + \lambda \sum_g pf_g \left(\alpha \sqrt{s_g} \|\beta_g\|_2 + \frac{1 - \alpha}{2} \|\beta_g\|_2^2\right)}{-(1/sum w) sum_i w_i loglik_i + lambda sum_g pf_g (alpha sqrt(size_g) |beta_g|_2 + (1 - alpha)/2 |beta_g|^2)}
  where group \eqn{g} holds the \eqn{K - 1} coefficients of each of its
  columns (\eqn{s_g} of them).  Under the lasso each coefficient is a group
  of its own (\eqn{s_g = 1}) with its column's factor.  The intercepts are
  not penalised.

  The path's top is the smallest \eqn{\lambda} at which every penalised
  group is out: the largest over the penalised groups of
  \eqn{\|\nabla_g\| / (pf_g \sqrt{s_g} \alpha)} at the fit with the
  intercepts and the unpenalised groups alone (\eqn{\alpha} taken at least
  0.001 there), raised by 1e-9 of itself.  A larger factor so lowers the
  level at which its group enters.

  Each level starts from the previous one's solution and is solved by
  proximal Newton steps: the quadratic approximation of the
  log-likelihood at the current point (its Hessian in the linear
  predictors is diagonal, each step a weighted binary logistic problem
  on those who reach it), minimised with the penalty by cycles of block
  coordinate descent over a working set of groups.  The working set
  starts from the strong rule; before a level is accepted the optimality
  conditions are checked over every group with the full gradient, and
  the groups that violate them join the working set.  The package's
  routines do the numerical steps: \code{yseqlogconstructor} the
  gradient and the curvature, \code{lassoC} the proximal step of each
  group, \code{rowCumsum} the log-likelihood, \code{rowCumprod} and
  \code{maxRow} the probabilities and the most likely category.

  A level that reaches \code{maxit} gives a warning naming it.  Where the
  iterates diverge along a direction in which no observation's likelihood
  falls (or an unpenalised level ends with a linear predictor beyond 20
  along one), the data are separated and no finite estimate exists: the warning
  names the covariates and the categories involved.  An unpenalised fit
  (a level of 0, or groups with a factor of 0) of linearly dependent
  columns is refused, naming them.  The matrix method refuses missing
  values, naming the column.
}
\value{
  An object of class \code{"sratio_path"}: a list with
  \item{a0}{the intercepts, \eqn{(K - 1)} by levels.}
  \item{beta}{the coefficients, a \eqn{p} by \eqn{(K - 1)} by levels array
    on the original scale.}
  \item{lambda}{the penalties.}
  \item{df}{the groups with a non-zero coefficient at each level.}
  \item{dev.ratio, deviance, nulldev}{the share of the null deviance
    explained, the deviance \eqn{-2 \sum_i w_i \log L_i}, and the deviance of
    the intercepts-only fit (with the offset).}
  \item{converged, iterations}{per level.}
  \item{screened.back}{per level, the groups (coefficients under the
    lasso) that the strong rule left out of the working set and the check
    of the optimality conditions over every group brought back.}
  \item{separation}{the separation found, or \code{NULL}.}
  \item{call, levels, nobs, groups, group.names, terms, xlevels}{the call,
    the categories, the observations, each column's group and the groups'
    names; the formula method's terms and factor levels, to predict from new
    data.}
}
\seealso{\code{\link{predict.sratio_path}} for \code{coef()},
  \code{predict()}, \code{plot()} and \code{summary()}.}
\examples{
fit <- sratio_path(Sat ~ Infl + Type + Cont, data = MASS::housing, weights = Freq)
fit
coef(fit, s = fit$lambda[20])

# Unpenalised: the maximum-likelihood fit.
fit0 <- sratio_path(Sat ~ Infl + Type + Cont, data = MASS::housing,
                    weights = Freq, lambda = 0)
coef(fit0, s = 0)

# A matrix, the lasso, a column left unpenalised.
x <- model.matrix(type ~ . - 1, MASS::Pima.tr)
las <- sratio_path(x, MASS::Pima.tr$type, penalty = "lasso",
                   penalty.factor = c(0, rep(1, ncol(x) - 1)))
las$df

# A sparse matrix, fitted without making it dense.
if (requireNamespace("Matrix", quietly = TRUE)) {
  set.seed(1)
  xs <- Matrix::rsparsematrix(2000, 100, density = 0.05)
  ys <- factor(findInterval(2 * xs[, 1] - 2 * xs[, 2] + xs[, 3] + rlogis(2000), c(-1, 1)))
  sp <- sratio_path(xs, ys, nlambda = 20)
  sp$df
}
}
