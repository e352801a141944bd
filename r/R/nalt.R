# The R functions: each checks its arguments, allocates its result and runs
# one routine of NALT.so on R's own memory (see src/nalt_r.c).

maxRow <- function(mat) .Call(C_maxRow, mat)

rowCumsum <- function(mat) .Call(C_rowCumsum, mat)

rowCumprod <- function(mat) .Call(C_rowCumprod, mat)

yseqlogconstructor <- function(num, den, y) .Call(C_yseqlogconstructor, num, den, y)

# The default norms are made in C, after beta is known to fit: zeros of
# NROW(beta), which R would otherwise allocate before any check.
lassoC <- function(beta, lambda, weights, norms = double(NROW(beta)))
  .Call(C_lassoC, beta, lambda, weights, if (missing(norms)) NULL else norms)

# Both shared objects are loaded now: the glue looks up the routines.
.onLoad <- function(libname, pkgname) .Call(C_bind)
