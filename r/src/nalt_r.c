/*
 * The R functions of the package: .Call entry points that check R objects,
 * derive every count from the objects themselves, allocate the results and
 * hand R's own memory to the routines of NALT.so.
 *
 * This file is built into a shared object of its own, so that NALT.so stays
 * the library exactly, exporting only its five routines.  The routines are
 * looked up in NALT.so when this object is loaded.
 *
 * Rules kept here:
 * - nothing reaches a routine unchecked: each array is as long as the
 *   counts passed with it imply, and each count fits in 32 bits;
 * - the caller's objects are never written: every array a routine writes
 *   is a fresh result (norms and lambda start as copies);
 * - double, integer and logical arguments are accepted; NA, NaN and Inf
 *   go to the routines as they are.  Doubles are handed over in place.
 *   Integers and logicals are converted a block of rows at a time (see
 *   block_rows), so that the memory a call takes beyond its result stays
 *   bounded.
 */
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

#include "nalt.h"

/* The routines of NALT.so, with the header's prototypes. */
static __typeof__(&lassoC) nalt_lassoC;
static __typeof__(&yseqlogconstructor) nalt_yseqlogconstructor;
static __typeof__(&maxRow) nalt_maxRow;
static __typeof__(&rowCumsum) nalt_rowCumsum;
static __typeof__(&rowCumprod) nalt_rowCumprod;

/* What an argument is, for messages: "a character vector", "a list". */
static const char* described(SEXP x) {
  if (Rf_inherits(x, "factor")) return "a factor";
  if (Rf_inherits(x, "data.frame")) return "a data frame";
  switch (TYPEOF(x)) {
    case NILSXP: return "NULL";
    case LGLSXP: return Rf_isMatrix(x) ? "a logical matrix" : "a logical vector";
    case INTSXP: return Rf_isMatrix(x) ? "an integer matrix" : "an integer vector";
    case REALSXP: return Rf_isMatrix(x) ? "a double matrix" : "a double vector";
    case CPLXSXP: return "a complex vector";
    case STRSXP: return Rf_isMatrix(x) ? "a character matrix" : "a character vector";
    case VECSXP: return "a list";
    case CLOSXP: case BUILTINSXP: case SPECIALSXP: return "a function";
    default: return Rf_type2char(TYPEOF(x));
  }
}

static int is_numeric(SEXP x) {
  return (TYPEOF(x) == REALSXP || TYPEOF(x) == INTSXP || TYPEOF(x) == LGLSXP) && !Rf_inherits(x, "factor");
}

/* A numeric matrix argument, checked, with its dimensions. */
static void numeric_matrix(SEXP x, const char* arg, int32_t* nRow, int32_t* nCol) {
  if (!is_numeric(x))
    Rf_error("'%s' must be a numeric matrix (double, integer or logical), not %s", arg, described(x));
  if (!Rf_isMatrix(x)) Rf_error("'%s' must be a matrix, not %s", arg, described(x));
  const int* dim = INTEGER(Rf_getAttrib(x, R_DimSymbol));
  *nRow = dim[0];
  *nCol = dim[1];
}

/* A numeric vector argument (dimensions, if any, are ignored), checked to
 * have `want` elements, or one where `one` is set; `what` says what they
 * are. */
static void numeric_vector(SEXP x, const char* arg, R_xlen_t want, int one, const char* what) {
  if (!is_numeric(x))
    Rf_error("'%s' must be a numeric vector (double, integer or logical), not %s", arg, described(x));
  if (XLENGTH(x) != want && !(one && XLENGTH(x) == 1))
    Rf_error("'%s' must have %s (%lld)%s, not %lld", arg, what, (long long)want, one ? " or one for all" : "",
             (long long)XLENGTH(x));
}

/* Integer and logical matrices reach the routines as doubles a block of
 * rows at a time: each block is converted into a buffer of at most
 * kBlockElements doubles (256 KiB), the routine runs on it, and the block's
 * results are copied into the result.  Every routine treats each row on its
 * own, so the results are those of the whole matrix.  A block holds at
 * least one row, so a row longer than the buffer gets a buffer of its own
 * length.  The buffers come from R_alloc and go when the call returns. */
enum { kBlockElements = 32768 };

/* Rows per block for rows of nCol elements (1 for an empty matrix). */
static int32_t block_rows(int32_t nRow, int32_t nCol) {
  int32_t rows = nCol > 0 ? kBlockElements / nCol : kBlockElements;
  if (rows < 1) rows = 1;
  return nRow < 1 ? 1 : rows < nRow ? rows : nRow;
}

static double* block_buffer(int32_t rows, int32_t nCol) {
  return (double*)R_alloc((size_t)rows * (size_t)(nCol > 0 ? nCol : 1), sizeof(double));
}

/* Rows first to first + rows - 1 of x (nRow x nCol, column-major; a vector
 * is one column) into `to` (rows x nCol), as doubles: NA becomes NA_real_
 * and every other value its double, as as.double() converts. */
static void load_rows(SEXP x, R_xlen_t nRow, int32_t nCol, R_xlen_t first, int32_t rows, double* to) {
  for (R_xlen_t j = 0; j < nCol; ++j) {
    double* t = to + j * rows;
    const R_xlen_t at = first + j * nRow;
    if (TYPEOF(x) == REALSXP) {
      memcpy(t, REAL(x) + at, (size_t)rows * sizeof(double));
    } else {
      const int* v = (TYPEOF(x) == INTSXP ? INTEGER(x) : LOGICAL(x)) + at;
      for (int32_t i = 0; i < rows; ++i) t[i] = v[i] == NA_INTEGER ? NA_REAL : (double)v[i];
    }
  }
}

/* The inverse: `from` (rows x nCol) into rows first onwards of out. */
static void store_rows(double* out, R_xlen_t nRow, int32_t nCol, R_xlen_t first, int32_t rows, const double* from) {
  for (R_xlen_t j = 0; j < nCol; ++j) memcpy(out + first + j * nRow, from + j * rows, (size_t)rows * sizeof(double));
}

/* The rows of the block starting at `first`. */
static int32_t rows_from(R_xlen_t first, int32_t rows, int32_t nRow) {
  return nRow - first < rows ? (int32_t)(nRow - first) : rows;
}

/* A fresh result of n doubles.  A large one is memory R has just mapped,
 * whose first write faults in each page; on Linux it is offered to the
 * kernel for huge pages, which makes those faults 512 times fewer (they
 * dominate the time of the running sums otherwise).  A hint only. */
static SEXP fresh(SEXP result) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const uintptr_t huge = (uintptr_t)2 << 20;
  const uintptr_t begin = (uintptr_t)REAL(result), end = begin + (uintptr_t)XLENGTH(result) * sizeof(double);
  const uintptr_t first = (begin + huge - 1) & ~(huge - 1), last = end & ~(huge - 1);
  if (last > first) madvise((void*)first, last - first, MADV_HUGEPAGE);
#endif
  return result;
}

static void copy_dimnames(SEXP from, SEXP to) {
  SEXP names = Rf_getAttrib(from, R_DimNamesSymbol);
  if (!Rf_isNull(names)) Rf_setAttrib(to, R_DimNamesSymbol, names);
}

static SEXP row_max(SEXP mat) {
  int32_t nRow, nCol;
  numeric_matrix(mat, "mat", &nRow, &nCol);
  SEXP out = PROTECT(fresh(Rf_allocVector(REALSXP, nRow)));
  if (TYPEOF(mat) == REALSXP) {
    nalt_maxRow(REAL(mat), &nRow, &nCol, REAL(out));
  } else {
    const int32_t rows = block_rows(nRow, nCol);
    double* block = block_buffer(rows, nCol);
    for (R_xlen_t first = 0; first < nRow; first += rows) {
      int32_t n = rows_from(first, rows, nRow);
      load_rows(mat, nRow, nCol, first, n, block);
      nalt_maxRow(block, &n, &nCol, REAL(out) + first);
    }
  }
  SEXP names = Rf_getAttrib(mat, R_DimNamesSymbol);
  if (!Rf_isNull(names) && !Rf_isNull(VECTOR_ELT(names, 0)))
    Rf_setAttrib(out, R_NamesSymbol, VECTOR_ELT(names, 0));
  UNPROTECT(1);
  return out;
}

static SEXP row_cum(SEXP mat, __typeof__(&rowCumsum) routine) {
  int32_t nRow, nCol;
  numeric_matrix(mat, "mat", &nRow, &nCol);
  SEXP out = PROTECT(fresh(Rf_allocMatrix(REALSXP, nRow, nCol)));
  if (TYPEOF(mat) == REALSXP) {
    routine(REAL(mat), &nRow, &nCol, REAL(out));
  } else {
    const int32_t rows = block_rows(nRow, nCol);
    double* block = block_buffer(rows, nCol);
    for (R_xlen_t first = 0; first < nRow; first += rows) {
      int32_t n = rows_from(first, rows, nRow);
      load_rows(mat, nRow, nCol, first, n, block);
      routine(block, &n, &nCol, block);
      store_rows(REAL(out), nRow, nCol, first, n, block);
    }
  }
  copy_dimnames(mat, out);
  UNPROTECT(1);
  return out;
}

static SEXP row_cumsum(SEXP mat) { return row_cum(mat, nalt_rowCumsum); }
static SEXP row_cumprod(SEXP mat) { return row_cum(mat, nalt_rowCumprod); }

/* The categories as the routine reads them: an integer vector as it is,
 * or doubles that are whole numbers in the 32-bit range, copied.  NA is
 * refused in both (the routine would take NA_integer_, a negative number,
 * for a category and give its row zeros). */
static SEXP categories(SEXP y, R_xlen_t want) {
  if (!(TYPEOF(y) == INTSXP || TYPEOF(y) == REALSXP) || Rf_inherits(y, "factor"))
    Rf_error("'y' must be 0-based integer category codes (integer, or double holding whole numbers), "
             "not %s%s",
             described(y), Rf_inherits(y, "factor") ? "; as.integer(y) - 1L gives a factor's codes" : "");
  if (XLENGTH(y) != want)
    Rf_error("'y' must have one category per row of 'num' (%lld), not %lld", (long long)want,
             (long long)XLENGTH(y));
  if (TYPEOF(y) == INTSXP) {
    const int* v = INTEGER(y);
    for (R_xlen_t i = 0; i < want; ++i)
      if (v[i] == NA_INTEGER)
        Rf_error("'y' must hold whole numbers in the 32-bit integer range; element %lld is NA", (long long)(i + 1));
    return y;
  }
  SEXP codes = PROTECT(Rf_allocVector(INTSXP, want));
  const double* v = REAL(y);
  int* c = INTEGER(codes);
  for (R_xlen_t i = 0; i < want; ++i) {
    if (!(v[i] >= INT32_MIN && v[i] <= INT32_MAX && v[i] == floor(v[i]))) {
      if (ISNAN(v[i]))
        Rf_error("'y' must hold whole numbers in the 32-bit integer range; element %lld is %s", (long long)(i + 1),
                 ISNA(v[i]) ? "NA" : "NaN");
      Rf_error("'y' must hold whole numbers in the 32-bit integer range; element %lld is %.17g",
               (long long)(i + 1), v[i]);
    }
    c[i] = (int)v[i];
  }
  UNPROTECT(1);
  return codes;
}

static SEXP seq_ratio(SEXP num, SEXP den, SEXP y) {
  int32_t nObs, nCat, denRow, denCol;
  numeric_matrix(num, "num", &nObs, &nCat);
  numeric_matrix(den, "den", &denRow, &denCol);
  if (denRow != nObs || denCol != nCat)
    Rf_error("'den' must have the dimensions of 'num' (%d x %d), not %d x %d", nObs, nCat, denRow, denCol);
  SEXP codes = PROTECT(categories(y, nObs));
  SEXP out = PROTECT(fresh(Rf_allocMatrix(REALSXP, nObs, nCat)));
  if (TYPEOF(num) == REALSXP && TYPEOF(den) == REALSXP) {
    nalt_yseqlogconstructor(REAL(num), REAL(den), &nObs, &nCat, INTEGER(codes), REAL(out));
  } else {
    /* Both in blocks (the routine takes them with one row count), the
     * results over the numerators. */
    const int32_t rows = block_rows(nObs, nCat);
    double* n_block = block_buffer(rows, nCat);
    double* d_block = block_buffer(rows, nCat);
    for (R_xlen_t first = 0; first < nObs; first += rows) {
      int32_t n = rows_from(first, rows, nObs);
      load_rows(num, nObs, nCat, first, n, n_block);
      load_rows(den, nObs, nCat, first, n, d_block);
      nalt_yseqlogconstructor(n_block, d_block, &n, &nCat, INTEGER(codes) + first, n_block);
      store_rows(REAL(out), nObs, nCat, first, n, n_block);
    }
  }
  copy_dimnames(num, out);
  UNPROTECT(2);
  return out;
}

static SEXP lasso(SEXP beta, SEXP lambda, SEXP weights, SEXP norms) {
  if (!is_numeric(beta))
    Rf_error("'beta' must be a numeric vector or matrix (double, integer or logical), not %s", described(beta));
  int32_t groupSize = 1, nGroups;
  if (Rf_isMatrix(beta)) {
    const int* dim = INTEGER(Rf_getAttrib(beta, R_DimSymbol));
    nGroups = dim[0];
    groupSize = dim[1];
  } else if (XLENGTH(beta) > INT32_MAX) {
    Rf_error("'beta' has %lld coefficients; at most %d groups fit", (long long)XLENGTH(beta), INT32_MAX);
  } else {
    nGroups = (int32_t)XLENGTH(beta);
  }
  if (Rf_isNull(lambda)) Rf_error("'lambda' must be a single number, not NULL");
  if (!is_numeric(lambda) || XLENGTH(lambda) != 1)
    Rf_error("'lambda' must be a single number, not %s of length %lld", described(lambda),
             (long long)XLENGTH(lambda));
  /* One weight is every group's. */
  numeric_vector(weights, "weights", nGroups, 1, "one weight per group");
  /* NULL, the default: the sums of squares start at zero. */
  if (!Rf_isNull(norms)) numeric_vector(norms, "norms", nGroups, 0, "one entry per group");

  const double level = Rf_asReal(lambda);
  SEXP outLambda = PROTECT(Rf_ScalarReal(level));
  SEXP outNorms = PROTECT(Rf_allocVector(REALSXP, nGroups));
  if (nGroups > 0) {
    if (Rf_isNull(norms))
      memset(REAL(outNorms), 0, (size_t)nGroups * sizeof(double));
    else
      load_rows(norms, nGroups, 1, 0, nGroups, REAL(outNorms));
  }
  SEXP betaNew = PROTECT(fresh(Rf_allocVector(REALSXP, XLENGTH(beta))));
  if (TYPEOF(beta) == REALSXP && TYPEOF(weights) == REALSXP && XLENGTH(weights) == nGroups) {
    nalt_lassoC(REAL(beta), REAL(outLambda), REAL(weights), &groupSize, &nGroups, REAL(outNorms), REAL(betaNew));
  } else {
    /* In blocks of groups, each call with the level as given (a group
     * call scales it), the weights converted or recycled into a buffer. */
    const int32_t rows = block_rows(nGroups, groupSize);
    double* b_block = block_buffer(rows, groupSize);
    double* w_block = block_buffer(rows, 1);
    R_xlen_t first = 0;
    do {
      int32_t n = nGroups > 0 ? rows_from(first, rows, nGroups) : nGroups;
      load_rows(beta, nGroups, groupSize, first, n, b_block);
      if (XLENGTH(weights) == nGroups) {
        load_rows(weights, nGroups, 1, first, n, w_block);
      } else {
        const double w = Rf_asReal(weights);
        for (int32_t i = 0; i < n; ++i) w_block[i] = w;
      }
      REAL(outLambda)[0] = level;
      nalt_lassoC(b_block, REAL(outLambda), w_block, &groupSize, &n, REAL(outNorms) + first, b_block);
      store_rows(REAL(betaNew), nGroups, groupSize, first, n, b_block);
      first += n > 0 ? n : 1;
    } while (first < nGroups);
  }
  Rf_setAttrib(betaNew, R_DimSymbol, Rf_getAttrib(beta, R_DimSymbol));
  copy_dimnames(beta, betaNew);
  Rf_setAttrib(betaNew, R_NamesSymbol, Rf_getAttrib(beta, R_NamesSymbol));

  SEXP out = PROTECT(Rf_allocVector(VECSXP, 3));
  SET_VECTOR_ELT(out, 0, betaNew);
  SET_VECTOR_ELT(out, 1, outNorms);
  SET_VECTOR_ELT(out, 2, outLambda);
  SEXP names = PROTECT(Rf_allocVector(STRSXP, 3));
  SET_STRING_ELT(names, 0, Rf_mkChar("betaNew"));
  SET_STRING_ELT(names, 1, Rf_mkChar("norms"));
  SET_STRING_ELT(names, 2, Rf_mkChar("lambda"));
  Rf_setAttrib(out, R_NamesSymbol, names);
  UNPROTECT(5);
  return out;
}

static DL_FUNC find_routine(const char* name) {
  DL_FUNC f = R_FindSymbol(name, "NALT", NULL);
  if (f == NULL) Rf_error("routine '%s' not found in the NALT library", name);
  return f;
}

/* Run by .onLoad, once NALT.so is loaded too. */
static SEXP bind_routines(void) {
  nalt_lassoC = (__typeof__(nalt_lassoC))find_routine("lassoC");
  nalt_yseqlogconstructor = (__typeof__(nalt_yseqlogconstructor))find_routine("yseqlogconstructor");
  nalt_maxRow = (__typeof__(nalt_maxRow))find_routine("maxRow");
  nalt_rowCumsum = (__typeof__(nalt_rowCumsum))find_routine("rowCumsum");
  nalt_rowCumprod = (__typeof__(nalt_rowCumprod))find_routine("rowCumprod");
  return R_NilValue;
}

/* The fit engine's entry (fit_r.cpp). */
SEXP nalt_sratio_fit(SEXP x, SEXP y, SEXP weights, SEXP offset, SEXP group, SEXP pf, SEXP lambda, SEXP nlambda,
                     SEXP lmr, SEXP alpha, SEXP lasso, SEXP standardize, SEXP thresh, SEXP maxit, SEXP names,
                     SEXP categories, SEXP start_a0, SEXP start_beta);

static const R_CallMethodDef kCalls[] = {
    {"bind", (DL_FUNC)&bind_routines, 0},
    {"sratio_fit", (DL_FUNC)&nalt_sratio_fit, 18},
    {"lassoC", (DL_FUNC)&lasso, 4},
    {"maxRow", (DL_FUNC)&row_max, 1},
    {"rowCumprod", (DL_FUNC)&row_cumprod, 1},
    {"rowCumsum", (DL_FUNC)&row_cumsum, 1},
    {"yseqlogconstructor", (DL_FUNC)&seq_ratio, 3},
    {NULL, NULL, 0}};

void R_init_nalt_r(DllInfo* dll) {
  R_registerRoutines(dll, NULL, kCalls, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, TRUE);
}
