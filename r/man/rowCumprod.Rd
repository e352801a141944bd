\name{rowCumprod}
\alias{rowCumprod}
\title{Running Products Along Rows}
\description{The running products along each row of a numeric matrix.}
\usage{rowCumprod(mat)}
\arguments{
  \item{mat}{a numeric matrix (double, integer or logical).}
}
\details{
  Element \code{(i, j)} of the result is
  \code{((1 * mat[i, 1]) * mat[i, 2]) * ... * mat[i, j]}, each product
  rounded to double on its own, strictly left to right; \code{0 * Inf} is
  \code{NaN}.  (Base R's \code{cumprod} accumulates in extended precision
  (long double) where the platform has it, so its results can differ in the
  last bits.)

  \code{NA} is a \code{NaN} to the arithmetic.  Where a row holds both, which
  of the two comes back may depend on the matrix's shape, as the vector
  width at which the row is computed differs (R itself does not promise
  which, see \code{\link{NA}}); either is a \code{NaN}.

  An integer or logical \code{mat} is converted to doubles a block of rows
  at a time, through a buffer of at most 256 KiB (a block holds at least one
  row, so rows of more than 32768 elements take one row's length), and the
  result is that of \code{mat} as doubles, bit for bit: each row's running
  values are computed within one block.  Beyond its result the call
  allocates only the buffer: for a 10^6 x 10 integer matrix 76.5 MiB in all,
  against 76.3 MiB for doubles and 152.6 MiB with a whole copy.
}
\value{A double matrix with the dimensions and dimnames of \code{mat}.}
\seealso{\code{\link{rowCumsum}}, \code{\link{maxRow}}}
\examples{
rowCumprod(matrix(c(1, -2, 3, 5, -4, 0.5), 2))  # rows (1, 3, -12) and (-2, -10, -5)
}
