\name{maxRow}
\alias{maxRow}
\title{Row Maxima}
\description{The largest element of each row of a numeric matrix.}
\usage{maxRow(mat)}
\arguments{
  \item{mat}{a numeric matrix (double, integer or logical).}
}
\details{
  Each row is scanned from its first column, and an element replaces the
  current maximum only when it is greater.  Hence a \code{NaN} (or
  \code{NA}) in the first column is the row's result, a later one is passed
  over, and among equal values the first stays (a row \code{(-0, +0)} gives
  \code{-0}).  A matrix with no columns gives \code{-Inf} for every row, the
  maximum of an empty row.

  This differs from \code{max()} and \code{matrixStats::rowMaxs}, which give
  \code{NaN} (or \code{NA}) for a row holding one anywhere:
  \code{maxRow(matrix(c(1, NaN, 3), 1))} is 3, where
  \code{max(c(1, NaN, 3))} is \code{NaN}.

  \code{NA} is a \code{NaN} to the arithmetic.  Where a row holds both, which
  of the two comes back may depend on the matrix's shape, as the vector
  width at which the row is computed differs (R itself does not promise
  which, see \code{\link{NA}}); either is a \code{NaN}.

  An integer or logical \code{mat} is converted to doubles a block of rows
  at a time, through a buffer of at most 256 KiB (a block holds at least one
  row, so rows of more than 32768 elements take one row's length), and the
  result is that of \code{mat} as doubles, bit for bit.  Beyond its result
  the call allocates only the buffer: for a 10^6 x 10 integer matrix 7.9 MiB
  in all, against 7.6 MiB for doubles and 84 MiB with a whole copy.
}
\value{A double vector of length \code{nrow(mat)}, named by the row names.}
\seealso{\code{\link{rowCumsum}}, \code{\link{rowCumprod}}}
\examples{
m <- matrix(c(1, -2, 3, 5, -4, 0.5), 2, dimnames = list(c("a", "b"), NULL))
maxRow(m)                               # a = 3, b = 5
maxRow(matrix(c(NaN, 1, 1, NaN), 2))    # NaN 1
maxRow(matrix(c(1, NaN, 3), 1))         # 3
max(c(1, NaN, 3))                       # NaN
}
