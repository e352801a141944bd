#!/bin/sh
# Installs with apt-get the Debian or Ubuntu packages that a fresh machine
# needs to build NALT, run the worked fit and run every test (R, the R
# package's tests and the packages they check against included), the
# other platforms' builds, the fuzzer and the benchmarks.  A package is
# installed only when dpkg does not list it as installed, and the package
# lists are updated only when something is to be installed, so a second
# run does nothing.  Installing needs root, or sudo.  .ci/run runs it too.
#
#   sh scripts/install-deps.sh            install what is missing
#   sh scripts/install-deps.sh --dry-run  say what would be installed, and how
#   sh scripts/install-deps.sh --list     every package it looks for, one a line
set -eu

mode=install
case ${1:-} in
  "") ;;
  --dry-run|-n) mode=dry-run ;;
  --list) mode=list ;;
  *) echo "usage: sh $0 [--dry-run | --list]" >&2; exit 2 ;;
esac

# What is looked for, by what needs it.  A|B: either will do, and A is
# installed where neither is.  CLANG stands for the major version of the
# clang package, whose fuzzer runtime the fuzz target links.
packages=""
add() { packages="$packages $*"; }
# The library, the example and their tests: the build, GoogleTest, a BLAS
# for the fit engine's products (the reference one first: it keeps to the
# caller's thread), readelf/nm/objdump and pkg-config for the library's
# boundary and for installing and consuming it.
add cmake make g++ libgtest-dev "libblas-dev|libopenblas-dev" binutils pkg-config
# Clang: the R package built with it, and the fuzzer.
add clang libclang-rt-CLANG-dev
# The other platforms: cross compilers, their emulators and Wine, and the
# GoogleTest sources they build.
add g++-aarch64-linux-gnu g++-s390x-linux-gnu g++-i686-linux-gnu g++-mingw-w64-x86-64 qemu-user wine64 googletest
# R, the packages the R tests and the worked fit's cross-checks use, and
# those of the model-fitting code; checkbashisms (devscripts) for R CMD
# check's look at the package's shell scripts.
add r-base-core r-cran-testthat r-cran-mass r-cran-vgam r-cran-glmnet r-cran-matrix r-cran-future \
  r-cran-future.apply r-cran-data.table devscripts
# The benchmarks and their peers: Google Benchmark, Eigen, NumPy,
# matrixStats and bench (none of them a dependency of NALT).
add libbenchmark-dev libeigen3-dev python3-numpy r-cran-matrixstats r-cran-bench

installed() { dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | grep -q '^ii'; }

# The clang package's major version: that of the installed clang, else of
# the clang the package lists offer (empty where they offer none).
clang_version() {
  if command -v clang >/dev/null 2>&1; then
    clang -dumpversion | cut -d. -f1
  else
    apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1
  fi
}

# The names to install now: for each entry, nothing when it (or one of
# its alternatives) is installed, else its first name.  With CLANG in an
# entry: the version known now, or the entry as it stands.
missing() {
  v=$(clang_version)
  for entry in $packages; do
    case $entry in *CLANG*) [ -z "$v" ] || entry=$(echo "$entry" | sed "s/CLANG/$v/") ;; esac
    have=no
    for p in $(echo "$entry" | tr '|' ' '); do
      if installed "$p"; then have=yes; break; fi
    done
    [ $have = yes ] || echo "${entry%%|*}"
  done
}

if [ $mode = list ]; then
  v=$(clang_version)
  for entry in $packages; do echo "$entry" | sed "s/CLANG/${v:-CLANG}/"; done
  exit 0
fi

command -v dpkg-query >/dev/null 2>&1 && command -v apt-get >/dev/null 2>&1 ||
  { echo "install-deps: needs apt-get and dpkg (Debian or Ubuntu)" >&2; exit 1; }

need=$(missing | tr '\n' ' ' | sed 's/ *$//')
if [ -z "$need" ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

if [ "$(id -u)" = 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root=sudo
else
  as_root=""
  [ $mode = dry-run ] || { echo "install-deps: to install $need, run as root or install sudo" >&2; exit 1; }
fi
apt_install="${as_root:+$as_root }env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends"

if [ $mode = dry-run ]; then
  echo "install-deps: would install: $need"
  echo "  ${as_root:+$as_root }apt-get update -q"
  echo "  $apt_install $need"
  case $need in *CLANG*) echo "  (CLANG: the version of the clang package, known after apt-get update)" ;; esac
  exit 0
fi

echo "install-deps: installing $need"
${as_root:+$as_root} apt-get update -q
# The clang version is known now that the lists are.
need=$(missing | tr '\n' ' ')
case $need in *CLANG*) echo "install-deps: no clang package in the package lists" >&2; exit 1 ;; esac
# shellcheck disable=SC2086
$apt_install $need
