#!/bin/sh
# Builds the R package's source tarball into DIR and installs it into
# DIR/lib, as a user would; the R tests then load it from there.  Reports
# itself skipped (exit 77) when R is not installed.
#
#   sh install_package.sh SOURCE-ROOT DIR
set -eu
command -v R >/dev/null 2>&1 || { echo "R not found: skipped"; exit 77; }
root=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir/lib"
sh "$root/r/build-tarball.sh" "$dir"
MAKEFLAGS="-j$(nproc 2>/dev/null || echo 2)" R CMD INSTALL --library="$dir/lib" "$dir"/NALT_*.tar.gz
