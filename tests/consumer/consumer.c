/* A C99 program using the installed library through its header: the worked
 * example of each routine, checked exactly. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <nalt.h>

/* Mismatched positions are counted over all the checks, so one failure does not stop the later
   ones. */
static int failures;

static void expect(const char *what, const double *got, const double *want, int n) {
  /* Compares bits, not values: -0.0 differs from 0.0, and a NaN matches only the same NaN. */
  for (int k = 0; k < n; ++k)
    if (memcmp(&got[k], &want[k], sizeof got[k]) != 0) {
      printf("%s: position %d is %a, want %a\n", what, k, got[k], want[k]);
      ++failures;
    }
}

int main(void) {
  const int32_t rows = 2, cols = 3, none = 0;
  /* Column-major: the rows are 1, 3, -4 and -2, 5, 0.5. */
  const double mat[6] = {1, -2, 3, 5, -4, 0.5};
  double out[6], m[2];

  maxRow(mat, &rows, &cols, m);
  expect("maxRow", m, (const double[]){3, 5}, 2);
  maxRow(mat, &rows, &none, m);
  expect("maxRow of empty rows", m, (const double[]){-INFINITY, -INFINITY}, 2);
  rowCumsum(mat, &rows, &cols, out);
  expect("rowCumsum", out, (const double[]){1, -2, 4, 3, 0, 3.5}, 6);
  rowCumprod(mat, &rows, &cols, out);
  expect("rowCumprod", out, (const double[]){1, -2, 3, -10, -12, -5}, 6);

  /* Row 0 has y = 1: 1/2 below that column, 1/4 at it (the numerator 3 is not used), 0 past it. */
  const int32_t y[2] = {1, 0};
  const double num[6] = {1, 2, 3, 4, 5, 6}, den[6] = {2, 4, 4, 8, 10, 12};
  yseqlogconstructor(num, den, &rows, &cols, y, out);
  expect("yseqlogconstructor", out, (const double[]){0.5, 0.25, 0.25, 0, 0, 0}, 6);

  const int32_t size = 4, groups = 1;
  /* lambda is overwritten with 1 * sqrt(4) = 2, and norms must start at zero because the squares
     add to it: sqrt(64) = 8, so each coefficient becomes 4 * (1 - 2/8) = 3. */
  double beta[4] = {4, 4, 4, 4}, lambda = 1, weights[1] = {1}, norms[1] = {0}, betaNew[4];
  lassoC(beta, &lambda, weights, &size, &groups, norms, betaNew);
  expect("lassoC lambda", &lambda, (const double[]){2}, 1);
  expect("lassoC norms", norms, (const double[]){8}, 1);
  expect("lassoC betaNew", betaNew, (const double[]){3, 3, 3, 3}, 4);

  if (failures == 0) printf("consumer: all five routines give the worked results\n");
  /* Returns 0 or 1, since a raw count could be cut to zero in the exit status. */
  return failures != 0;
}
