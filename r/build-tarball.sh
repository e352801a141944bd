#!/bin/sh
# Builds the R source package NALT_<version>.tar.gz into DIR (default: the
# current directory).  The tarball carries the library's own sources
# and its fit engine (include/, src/ and fit/ of this checkout, under
# src/nalt/), so that it installs
# with nothing but R and a compiler.
#
#   sh r/build-tarball.sh [DIR]
set -eu
pkg=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$pkg")
out=$(cd "${1:-.}" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

cp -R "$pkg" "$stage/NALT"
rm -rf "$stage/NALT/src/nalt"
rm -f "$stage/NALT/src/"*.o "$stage/NALT/src/"*.so "$stage/NALT/src/"*.dll
mkdir "$stage/NALT/src/nalt"
cp -R "$root/include" "$root/src" "$root/fit" "$stage/NALT/src/nalt/"
cd "$out"
R CMD build --no-build-vignettes "$stage/NALT"
