#!/bin/sh
# Installs the package from its unpacked source tarball, then again after
# an edit to a header, and checks that make recompiles the objects that
# include the header, and only those: nothing with no edit, exports.o, the
# fit engine and the glue for nalt.h, dispatch.o for cpu_width.h, the
# engine for blas.h.  Reports itself skipped (exit 77) when R is not
# installed.
#
#   sh rebuild_test.sh TARBALL-DIR DIR
set -eu
command -v R >/dev/null 2>&1 || { echo "R not found: skipped"; exit 77; }
tarball=$(ls "$1"/NALT_*.tar.gz)
dir=$2
rm -rf "$dir"
mkdir -p "$dir/lib"
tar -xzf "$tarball" -C "$dir"
pkg=$dir/NALT

# The objects one install compiles, sorted, on one line.
compiled() {
  MAKEFLAGS="-j$(nproc 2>/dev/null || echo 2)" R CMD INSTALL --library="$dir/lib" "$pkg" > "$dir/install.log" 2>&1 ||
    { cat "$dir/install.log"; exit 1; }
  sed -n 's/.* -c .* -o \([^ ]*\.o\)$/\1/p' "$dir/install.log" | sort | tr '\n' ' ' | sed 's/ $//'
}

status=0
first=$(compiled)
echo "first install: $first"
for o in row_max.o row_max.avx512.o nalt_r.o sratio.o; do
  case " $first " in *" $o "*) ;; *) echo "the first install did not compile $o"; status=1 ;; esac
done
# touched, then the objects it must recompile ("" for none).
for step in ":" "nalt/include/nalt.h:exports.o fit_r.o nalt_r.o sratio.o" "nalt/src/cpu_width.h:dispatch.o" \
  "nalt/fit/blas.h:sratio.o"; do
  header=${step%%:*}
  want=${step#*:}
  [ -z "$header" ] || touch "$pkg/src/$header"
  got=$(compiled)
  echo "after ${header:-no edit}: compiled '${got}'"
  [ "$got" = "$want" ] || { echo "  expected '$want'"; status=1; }
done
exit $status
