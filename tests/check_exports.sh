#!/bin/sh
# Checks the built library's boundary: exactly the five routines in its
# dynamic symbol table, no dependency but libc and libm, and no static
# constructor of its own.
set -eu
lib=$1
status=0

want='lassoC maxRow rowCumprod rowCumsum yseqlogconstructor'
got=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$got" != "$want" ]; then
  echo "exported: '$got'"; echo "expected: '$want'"; status=1
fi

needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for n in $needed; do
  case $n in
    libc.so.*|libm.so.*) ;;
    *) echo "unexpected dependency: $n"; status=1 ;;
  esac
done

ctors=$(nm "$lib" | grep -E '_GLOBAL__sub_I|_GLOBAL__sub_D' || true)
if [ -n "$ctors" ]; then
  echo "static constructors or destructors:"; echo "$ctors"; status=1
fi

[ $status -eq 0 ] && echo "exports: $got; needs: $(echo $needed)"
exit $status
