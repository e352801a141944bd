// The R package's entry to the fit engine (fit/sratio.h): sratio_path()'s
// .Call.  The R code has checked and shaped every argument; this glue
// reads them, runs the engine on R's memory and builds the result.  No
// C++ object is alive where R may raise an error, so none leaks.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

#include "sratio.h"

namespace {

// Looks name up in the loaded library called "NALT", so that library must be loaded before a fit.
// R_FindSymbol returns a null pointer, not an R error, for a name it cannot find.
DL_FUNC routine(const char* name) { return R_FindSymbol(name, "NALT", nullptr); }

// Copies an R character vector into C++ strings. Anything else, NULL included, gives an empty
// vector.
std::vector<std::string> strings(SEXP s) {
  std::vector<std::string> out;
  if (TYPEOF(s) == STRSXP)
    for (R_xlen_t i = 0; i < XLENGTH(s); ++i) out.emplace_back(CHAR(STRING_ELT(s, i)));
  return out;
}

// x's rows and columns: a matrix's dim, a "dgCMatrix"'s Dim slot.
const int* dims(SEXP x) {
  return INTEGER(Rf_isS4(x) ? R_do_slot(x, Rf_install("Dim")) : Rf_getAttrib(x, R_DimSymbol));
}

// The .Call arguments as bare handles. R keeps them protected for the length of the call, so
// pointers taken from them stay valid while the engine runs.
struct Args {
  SEXP x, y, weights, offset, group, pf, lambda, nlambda, lmr, alpha, lasso, standardize, thresh, maxit, names,
      categories, start_a0, start_beta;
};

// Runs the engine; on failure the message is in error.
bool run(const Args& a, sratio::Path& path, std::string& error) {
  sratio::Kernels k;
  // DL_FUNC is a generic function pointer, so each one is cast to the type its Kernels member
  // declares.
  k.lassoC = reinterpret_cast<decltype(k.lassoC)>(routine("lassoC"));
  k.yseqlogconstructor = reinterpret_cast<decltype(k.yseqlogconstructor)>(routine("yseqlogconstructor"));
  k.maxRow = reinterpret_cast<decltype(k.maxRow)>(routine("maxRow"));
  k.rowCumsum = reinterpret_cast<decltype(k.rowCumsum)>(routine("rowCumsum"));
  k.rowCumprod = reinterpret_cast<decltype(k.rowCumprod)>(routine("rowCumprod"));
  sratio::Problem pr;
  const int* dim = dims(a.x);
  pr.n = dim[0];
  pr.p = dim[1];
  pr.K = static_cast<int>(XLENGTH(a.categories));
  // Just one form of x is filled in: the three compressed-column arrays for a sparse matrix, or
  // the dense column-major array. Neither is copied.
  if (Rf_isS4(a.x)) {  // a "dgCMatrix"
    pr.colStart = INTEGER(R_do_slot(a.x, Rf_install("p")));
    pr.rowIndex = INTEGER(R_do_slot(a.x, Rf_install("i")));
    pr.values = REAL(R_do_slot(a.x, Rf_install("x")));
  } else {
    pr.x = REAL(a.x);
  }
  pr.y = INTEGER(a.y);
  pr.weights = Rf_isNull(a.weights) ? nullptr : REAL(a.weights);
  pr.offset = Rf_isNull(a.offset) ? nullptr : REAL(a.offset);
  // Copied because the next line changes the values, and R's own vector must stay as it was.
  // Groups 1, 1, 2 become 0, 0, 1.
  pr.group.assign(INTEGER(a.group), INTEGER(a.group) + XLENGTH(a.group));
  for (int& g : pr.group) --g;  // R's groups count from 1
  pr.penaltyFactor.assign(REAL(a.pf), REAL(a.pf) + XLENGTH(a.pf));
  pr.names = strings(a.names);
  pr.categories = strings(a.categories);
  pr.penalty = Rf_asLogical(a.lasso) ? sratio::Penalty::lasso : sratio::Penalty::group;
  pr.alpha = Rf_asReal(a.alpha);
  pr.standardize = Rf_asLogical(a.standardize);
  sratio::Control c;
  c.lambda.assign(REAL(a.lambda), REAL(a.lambda) + XLENGTH(a.lambda));
  c.nlambda = Rf_asInteger(a.nlambda);
  c.lambdaMinRatio = Rf_asReal(a.lmr);
  c.thresh = Rf_asReal(a.thresh);
  c.maxit = Rf_asInteger(a.maxit);
  // Both start values hang on this one test, so start_beta must be a double vector whenever
  // start_a0 is given.
  if (!Rf_isNull(a.start_a0)) {
    c.startIntercept = REAL(a.start_a0);
    c.startBeta = REAL(a.start_beta);
  }
  // A C++ exception must not unwind into R's C code, so running out of memory becomes an ordinary
  // failure message.
  try {
    return sratio::fit_path(k, pr, c, path, error);
  } catch (const std::bad_alloc&) {
    error = "not enough memory for the fit";
    return false;
  }
}

SEXP named_list(const std::vector<std::pair<const char*, SEXP>>& items) {
  SEXP out = PROTECT(Rf_allocVector(VECSXP, static_cast<R_xlen_t>(items.size())));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(items.size())));
  for (std::size_t i = 0; i < items.size(); ++i) {
    SET_VECTOR_ELT(out, static_cast<R_xlen_t>(i), items[i].second);
    SET_STRING_ELT(names, static_cast<R_xlen_t>(i), Rf_mkChar(items[i].first));
  }
  // Once attached, names is reachable through out, and out goes back unprotected for the caller to
  // protect.
  Rf_setAttrib(out, R_NamesSymbol, names);
  UNPROTECT(2);
  return out;
}

// The result as R objects: every element allocated before any is filled,
// so that an allocation failure leaves nothing half-built to unwind.
SEXP result(const sratio::Path& path, int p, int m) {
  const int L = static_cast<int>(path.levels.size());
  SEXP lambda = PROTECT(Rf_allocVector(REALSXP, L));
  SEXP a0 = PROTECT(Rf_allocMatrix(REALSXP, m, L));
  // Widening p first keeps the product out of int: p = 100000, m = 250 and L = 100 need 2.5e9
  // elements. Level l fills the p * m values from l * p * m, so with p = 3 and m = 2 level 1
  // starts at 6.
  SEXP beta = PROTECT(Rf_allocVector(REALSXP, static_cast<R_xlen_t>(p) * m * L));
  SEXP dev = PROTECT(Rf_allocVector(REALSXP, L));
  SEXP acc = PROTECT(Rf_allocVector(REALSXP, L));
  SEXP df = PROTECT(Rf_allocVector(INTSXP, L));
  SEXP iter = PROTECT(Rf_allocVector(INTSXP, L));
  SEXP conv = PROTECT(Rf_allocVector(LGLSXP, L));
  SEXP bound = PROTECT(Rf_allocVector(REALSXP, L));
  SEXP back = PROTECT(Rf_allocVector(INTSXP, L));
  // No separation message gives a character vector of length zero.
  SEXP sep = PROTECT(Rf_allocVector(STRSXP, path.separation.empty() ? 0 : 1));
  if (!path.separation.empty()) SET_STRING_ELT(sep, 0, Rf_mkCharCE(path.separation.c_str(), CE_UTF8));
  const std::size_t pm = static_cast<std::size_t>(p) * m;
  for (int l = 0; l < L; ++l) {
    const sratio::Level& lv = path.levels[l];
    REAL(lambda)[l] = lv.lambda;
    std::memcpy(REAL(a0) + static_cast<std::size_t>(l) * m, lv.intercept.data(), m * sizeof(double));
    // With p = 0 there is nothing to copy, and an empty vector's data() may be null, which memcpy
    // does not allow even for zero bytes.
    if (pm) std::memcpy(REAL(beta) + l * pm, lv.beta.data(), pm * sizeof(double));
    REAL(dev)[l] = lv.deviance;
    REAL(acc)[l] = lv.accuracy;
    INTEGER(df)[l] = lv.df;
    INTEGER(iter)[l] = lv.iterations;
    LOGICAL(conv)[l] = lv.converged;
    REAL(bound)[l] = lv.bound;
    INTEGER(back)[l] = lv.screenedBack;
  }
  SEXP out = PROTECT(named_list({{"lambda", lambda},
                                 {"a0", a0},
                                 {"beta", beta},
                                 {"dev", dev},
                                 {"accuracy", acc},
                                 {"df", df},
                                 {"iterations", iter},
                                 {"converged", conv},
                                 {"bound", bound},
                                 {"screened.back", back},
                                 {"nulldev", Rf_ScalarReal(path.nullDeviance)},
                                 {"lambda.max", Rf_ScalarReal(path.lambdaMax)},
                                 {"separation", sep}}));
  // Eleven vectors above plus out.
  UNPROTECT(12);
  return out;
}

}  // namespace

// The 18 arguments must agree in number with the "sratio_fit" entry of kCalls in nalt_r.c.
extern "C" SEXP nalt_sratio_fit(SEXP x, SEXP y, SEXP weights, SEXP offset, SEXP group, SEXP pf, SEXP lambda,
                                SEXP nlambda, SEXP lmr, SEXP alpha, SEXP lasso, SEXP standardize, SEXP thresh,
                                SEXP maxit, SEXP names, SEXP categories, SEXP start_a0, SEXP start_beta) {
  // Filled by position, and every member is a SEXP, so a swapped pair would compile without
  // complaint.
  const Args a{x,      y,     weights, offset, group, pf,         lambda,   nlambda,   lmr,
               alpha,  lasso, standardize, thresh, maxit, names, categories, start_a0, start_beta};
  const int p = dims(x)[1];
  // One fewer than the categories: four categories give three intercepts per level.
  const int m = static_cast<int>(XLENGTH(categories)) - 1;
  // A plain array outside the block, so the text outlives the error string. Longer messages are
  // cut at 2047 characters.
  char message[2048] = "";
  SEXP out = R_NilValue;
  {
    sratio::Path path;
    std::string error;
    if (run(a, path, error))
      out = result(path, p, m);
    else
      std::snprintf(message, sizeof message, "%s", error.c_str());
  }
  // Rf_error jumps out without running destructors, so it waits until path and error have gone
  // with the block. The "%s" keeps percent signs in the message from being read as a format.
  if (message[0]) Rf_error("%s", message);
  return out;
}
