\name{lassoC}
\alias{lassoC}
\title{Lasso and Group-Lasso Thresholding}
\description{
  The thresholding (proximal) step of a weighted lasso penalty, one
  coefficient at a time, or of a group-lasso penalty, one row of
  coefficients at a time.
}
\usage{lassoC(beta, lambda, weights, norms = double(NROW(beta)))}
\arguments{
  \item{beta}{the coefficients: a numeric vector (lasso: each coefficient
    is its own group) or a numeric matrix whose rows are the groups
    (group lasso; a one-column matrix is the lasso).}
  \item{lambda}{the penalty level, a single number.}
  \item{weights}{the penalty weight of each group (or coefficient), one per
    element of a vector \code{beta} or per row of a matrix; a single weight
    is every group's.}
  \item{norms}{group lasso: the starting value of each group's sum of
    squares, zeros (the default) for the plain Euclidean norm.  Ignored by
    the lasso.  The default is made once \code{beta} is accepted.}
}
\details{
  \strong{Lasso} (a vector, or a matrix with one column): with
  \code{t = lambda * weights[i]}, a coefficient \code{b} becomes
  \code{b - t} if \code{b > t}, \code{b + t} if \code{-t > b}, else
  \code{+0} (so \code{NaN} gives \code{+0}).

  \strong{Group lasso} (a matrix with \code{g != 1} columns): the penalty
  level becomes \code{lambda * sqrt(g)}.  For row \code{i},
  \code{d = sqrt(norms[i] + sum(beta[i, ]^2))} (summed left to right) and
  \code{e = lambda * sqrt(g) * weights[i]}; the row becomes
  \code{beta[i, ] * (1 - e / d)} if \code{d > e}, else zeros.

  An integer or logical \code{beta} or \code{weights}, or a single weight,
  is taken a block of groups at a time: the block's coefficients and
  weights as doubles in buffers of at most 256 KiB each (a block holds at
  least one group, so groups of more than 32768 coefficients take one
  group's length), the routine run on each block with \code{lambda} as
  given.  The results are those of the doubles and of \code{weights}
  recycled, bit for bit, and the call allocates only those buffers beyond
  its results.
}
\value{
  A list with
  \item{betaNew}{the thresholded coefficients, shaped like \code{beta}.}
  \item{norms}{the thresholds \code{t} (lasso) or the group norms \code{d}
    (group lasso).}
  \item{lambda}{the penalty level: \code{lambda} itself for the lasso,
    \code{lambda * sqrt(g)} for the group lasso.}
}
\examples{
lassoC(c(5, -5, 3), lambda = 2, weights = rep(1.5, 3))$betaNew   # 2 -2 0
lassoC(c(5, -5, 3), lambda = 2, weights = 1.5)$betaNew           # 2 -2 0
r <- lassoC(matrix(4, 1, 4), lambda = 1, weights = 1)
r$betaNew; r$norms; r$lambda                                     # 3 3 3 3; 8; 2
}
