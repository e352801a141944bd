\name{NALT-package}
\alias{NALT-package}
\alias{NALT}
\docType{package}
\title{Exact Numerical Kernels for Penalised and Sequential Response Models}
\description{
  Row maxima (\code{\link{maxRow}}), running sums and products along rows
  (\code{\link{rowCumsum}}, \code{\link{rowCumprod}}), the ratio matrix of a
  sequential response (\code{\link{yseqlogconstructor}}) and the lasso and
  group-lasso thresholding step (\code{\link{lassoC}}).

  Results are IEEE double arithmetic in the documented order, each operation
  rounded on its own (no fused multiply-add, no extended precision), so they
  are the same bits on every platform.  Every zero a rule sets is
  \code{+0} (a thresholded coefficient, a ratio after the observed
  category, the start of a running sum); every other result is its IEEE
  operation's, \code{-0} included, and a maximum is one of the row's own
  values.  \code{NA}, \code{NaN} and infinities go through the same
  formulas and give their IEEE results.  Integer and logical arguments are taken as doubles.

  The functions read double arguments' memory directly and allocate only
  their results; integer and logical matrices are converted a block of rows
  at a time, through buffers of at most 256 KiB.  The arguments are never
  modified.
}
\section{Calling the library from C or another package}{
  The package's shared library \file{NALT.so} (\file{NALT.dll} on Windows)
  is the NALT library itself and exports the five routines under their own
  names, for host code calling by the \code{.C} convention: every argument
  is passed by address, counts as R integers and arrays as doubles, and the
  results are written into the arrays passed.  For example
  \preformatted{
m <- matrix(c(1, -2, 3, 5, -4, 0.5), 2)
.C("rowCumsum", m, nrow(m), ncol(m), cumMat = double(length(m)),
   PACKAGE = "NALT")$cumMat
}
  \code{.C} copies every argument and checks nothing: the lengths must
  match the counts.  The R functions do both for you.
}
\examples{
m <- matrix(c(1, -2, 3, 5, -4, 0.5), 2)   # rows (1, 3, -4) and (-2, 5, 0.5)
maxRow(m)                                 # 3 5
rowCumsum(m)                              # rows (1, 4, 0) and (-2, 3, 3.5)
lassoC(c(5, -5, 3), lambda = 2, weights = rep(1.5, 3))$betaNew   # 2 -2 0
.C("rowCumsum", m, nrow(m), ncol(m), cumMat = double(length(m)),
   PACKAGE = "NALT")$cumMat                # 1 -2 4 3 0 3.5
}
\keyword{package}
