#!/bin/sh
# Runs an R script with Rscript, or reports the test skipped (exit 77) when
# R is not installed.
command -v Rscript >/dev/null 2>&1 || { echo "Rscript not found: skipped"; exit 77; }
exec Rscript "$@"
