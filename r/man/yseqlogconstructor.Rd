\name{yseqlogconstructor}
\alias{yseqlogconstructor}
\title{Ratio Matrix of a Sequential Response}
\description{
  For each observation of a sequential (continuation-ratio) response, the
  ratios \code{num / den} in the category columns before the observed
  category, \code{1 / den} at it and zeros after it.
}
\usage{yseqlogconstructor(num, den, y)}
\arguments{
  \item{num}{numerators: a numeric matrix, one row per observation and one
    column per category.}
  \item{den}{denominators: a numeric matrix with the dimensions of
    \code{num}.}
  \item{y}{the observed category of each observation as a \strong{0-based}
    code: \code{0} is the first column.  An integer vector, or a double
    vector of whole numbers, of length \code{nrow(num)}.  \code{NA} is
    refused, as integer or double, with an error naming its element.
    Factors are refused: their codes start at 1 (\code{as.integer(f) - 1L}
    gives the 0-based codes).}
}
\details{
  With \code{c = y[i]}, row \code{i} of the result is \code{num / den} in
  the columns with 0-based index below \code{c}, \code{1 / den} in column
  \code{c} and \code{+0} after it.  A code of \code{ncol(num)} or more
  gives a row of ratios only; a negative code gives a row of zeros.  Zero
  denominators give the IEEE quotients.

  Where \code{num} or \code{den} is an integer or logical matrix, both are
  taken as doubles a block of rows at a time, through two buffers of at most
  256 KiB each (a block holds at least one row, so rows of more than 32768
  elements take one row's length each), and the result is that of the
  doubles, bit for bit.  Beyond its result the call allocates only those
  buffers, and the integer codes of a double \code{y} (4 bytes a row).
}
\value{A double matrix with the dimensions and dimnames of \code{num}.}
\examples{
num <- matrix(1:6, 2)
den <- matrix(c(2, 4, 4, 8, 10, 12), 2)
yseqlogconstructor(num, den, c(1, 0))    # rows (1/2, 1/4, 0) and (1/4, 0, 0)
yseqlogconstructor(num, den, c(5L, -1L)) # rows (1/2, 3/4, 1/2) and (0, 0, 0)
}
