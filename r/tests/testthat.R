library(testthat)
library(NALT)
test_check("NALT")
