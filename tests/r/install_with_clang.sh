#!/bin/sh
# Installs the package's source tarball built with Clang in place of the
# compiler R was configured with, as R on macOS builds it with Apple's
# Clang, and runs the package's tests on that install.  Skips (exit 77)
# without R or Clang.
#
#   sh install_with_clang.sh TARBALL-DIR DIR TESTS-DIR
set -eu
command -v R >/dev/null 2>&1 || { echo "R not found: skipped"; exit 77; }
cxx=$(command -v clang++-14 || command -v clang++) || { echo "clang++ not found: skipped"; exit 77; }
cc=$(command -v clang-14 || command -v clang)
tarball=$(ls "$1"/NALT_*.tar.gz)
dir=$2
rm -rf "$dir"
mkdir -p "$dir/lib"
printf 'CXX17 = %s\nCC = %s\n' "$cxx" "$cc" > "$dir/Makevars"
MAKEFLAGS="-j$(nproc 2>/dev/null || echo 2)" R_MAKEVARS_USER="$dir/Makevars" R CMD INSTALL --library="$dir/lib" "$tarball" > "$dir/install.log" 2>&1 ||
  { cat "$dir/install.log"; exit 1; }
grep '^configure:' "$dir/install.log"
# Every object from Clang, the wide kernels among them.
grep -q "^$cxx .* -c nalt/src/rows/row_max.cpp -o row_max.avx512.o" "$dir/install.log" ||
  { echo "the AVX-512 kernels were not built with $cxx"; exit 1; }
R_LIBS="$dir/lib" Rscript -e "testthat::test_dir('$3', package = 'NALT', load_package = 'installed', stop_on_failure = TRUE)"
