#!/bin/sh
# Checks NALT.dll's boundary: exactly the five routines in its export table
# and no DLL but KERNEL32 and the C runtime (no libgcc, libstdc++ or
# winpthread).
set -eu
objdump=$1
dll=$2
status=0
info=$("$objdump" -p "$dll")

want='lassoC maxRow rowCumprod rowCumsum yseqlogconstructor'
# The name pointer table: lines "[ n] name" after "[Ordinal/Name Pointer] Table".
got=$(echo "$info" | sed -n '/Ordinal\/Name Pointer/,/^$/p' | sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' |
      sort | tr '\n' ' ' | sed 's/ $//')
if [ "$got" != "$want" ]; then
  echo "exported: '$got'"; echo "expected: '$want'"; status=1
fi

needed=$(echo "$info" | sed -n 's/^[[:space:]]*DLL Name: //p')
for n in $needed; do
  case $(echo "$n" | tr '[:upper:]' '[:lower:]') in
    kernel32.dll|msvcrt.dll|ucrtbase.dll|api-ms-win-crt-*.dll) ;;
    *) echo "unexpected dependency: $n"; status=1 ;;
  esac
done

[ $status -eq 0 ] && echo "exports: $got; needs: $(echo $needed)"
exit $status
