#!/bin/sh
# Builds the R package's Windows DLLs from its source tarball as R for
# Windows would, with Debian's mingw-w64 cross compiler: configure.win,
# then make with the package's src/Makevars, R's Windows Makeconf (the
# stand-in windows/Makeconf), R's own winshlib.mk and the arguments R's
# SHLIB passes for C++17, against R's headers and an import library for
# R.dll of the R API names the glue uses.  Then checks that an edit to a
# header recompiles the objects that include it, what each DLL
# exports and needs, and that the wide kernels are in NALT.dll with no
# aligned vector move.  Skips (exit 77) without the cross compiler.
#
#   sh windows_build.sh TARBALL-DIR DIR
set -eu
tarball=$(ls "$1"/NALT_*.tar.gz)
dir=$2
here=$(cd "$(dirname "$0")" && pwd)
prefix=x86_64-w64-mingw32-
command -v ${prefix}g++-posix >/dev/null 2>&1 || { echo "${prefix}g++-posix not found: skipped"; exit 77; }
rshare=$(Rscript -e 'cat(R.home("include"), R.home("share"))')
rinclude=${rshare% *}
winshlib=${rshare#* }/make/winshlib.mk

rm -rf "$dir"
mkdir -p "$dir"
tar -xzf "$tarball" -C "$dir"
pkg=$dir/NALT

# R's home as R for Windows lays it out, as far as the build reads it.
rhome=$dir/R
mkdir -p "$rhome/bin/x64" "$rhome/etc/x64" "$rhome/share/make"
ln -s "$rinclude" "$rhome/include"
ln -s "$winshlib" "$rhome/share/make/winshlib.mk"
cp "$here/windows/Makeconf" "$rhome/etc/x64/Makeconf"
# R CMD config NAME answers from the Makeconf, as R's own does.
cat > "$rhome/bin/x64/R" <<'SH'
#!/bin/sh
[ "$1 $2" = "CMD config" ] || { echo "only R CMD config here" >&2; exit 1; }
printf 'nalt-print:\n\t@echo $(%s)\n' "$3" | make -s -f "$R_HOME/etc/x64/Makeconf" -f - nalt-print
SH
chmod +x "$rhome/bin/x64/R"
export R_HOME="$rhome" R_ARCH=/x64 R_ARCH_BIN=/x64

(cd "$pkg" && sh ./configure.win)

cd "$pkg/src"
makeconf="-f Makevars -f $rhome/etc/x64/Makeconf -f $rhome/share/make/winshlib.mk"
cxx17="CXX=\$(CXX17) \$(CXX17STD)"
build() {
  make -j "$(nproc 2>/dev/null || echo 2)" $makeconf "$cxx17" 'CXXFLAGS=$(CXX17FLAGS)' 'CXXPICFLAGS=$(CXX17PICFLAGS)' \
    'SHLIB_LDFLAGS=$(SHLIB_CXX17LDFLAGS)' 'SHLIB_LD=$(SHLIB_CXX17LD)' SHLIB=NALT.dll WIN=64 TCLBIN= "$@"
}

# R.dll's import library: the names the glue needs that the C runtime does
# not define (the __imp_ ones are R's variables); Rblas.dll's, the BLAS
# routines the fit engine calls.
build nalt_r.o fit_r.o sratio.o
crt=$(${prefix}gcc-posix -print-file-name=libmsvcrt.a)
${prefix}nm -g --defined-only "$crt" 2>/dev/null | awk 'NF == 3 {print $3}' | sort -u > "$dir/crt.names"
{
  echo "LIBRARY R.dll"
  echo "EXPORTS"
  ${prefix}nm -u nalt_r.o fit_r.o | awk 'NF == 2 && $1 == "U" {print $2}' | grep -E '^(__imp_)?(R_|Rf_|SET|STRING|INTEGER|REAL|LOGICAL|XLENGTH|LENGTH|TYPEOF|CHAR|VECTOR|ATTRIB|Rprintf|REprintf|UNPROTECT|PROTECT|DATAPTR)' |
    sort -u | sed -e 's/^__imp_\(.*\)/\1 DATA/'
} > "$dir/R.def"
${prefix}dlltool -d "$dir/R.def" -l "$rhome/bin/x64/libR.dll.a" -D R.dll
{
  echo "LIBRARY Rblas.dll"
  echo "EXPORTS"
  ${prefix}nm -u sratio.o | awk '{print $2}' | grep -E '^d[a-z]+_$' | sort -u
} > "$dir/Rblas.def"
${prefix}dlltool -d "$dir/Rblas.def" -l "$rhome/bin/x64/libRblas.dll.a" -D Rblas.dll

build
ls -l NALT.dll nalt_r.dll

status=0
# An edit to a header recompiles the objects that include it, and only those.
touch nalt/src/cpu_width.h
rebuilt=$(build 2>&1 | sed -n 's/.* -c .* -o \([^ ]*\.o\)$/\1/p' | tr '\n' ' ')
[ "$rebuilt" = "dispatch.o " ] || { echo "after an edit to cpu_width.h make compiled '$rebuilt', not dispatch.o"; status=1; }

objdump=${prefix}objdump
sh "$here/../check_dll_exports.sh" $objdump NALT.dll || status=1

# The glue: R's entry point, and nothing needed but R.dll, Rblas.dll and
# the system's DLLs (it finds the routines in NALT.dll through R when it is loaded).
info=$($objdump -p nalt_r.dll)
echo "$info" | grep -q '[[:space:]]R_init_nalt_r$' || { echo "nalt_r.dll does not export R_init_nalt_r"; status=1; }
for n in $(echo "$info" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
  case $(echo "$n" | tr '[:upper:]' '[:lower:]') in
    r.dll|rblas.dll|kernel32.dll|msvcrt.dll|ucrtbase.dll|api-ms-win-crt-*.dll) ;;
    *) echo "nalt_r.dll: unexpected dependency: $n"; status=1 ;;
  esac
done

# The wide kernels, assembled with every aligned vector move unaligned.
code=$($objdump -d NALT.dll)
zmm=$(echo "$code" | grep -c zmm || true)
aligned=$(echo "$code" | grep -cE 'vmova(p[sd])|vmovdqa' || true)
echo "NALT.dll: $zmm instructions on zmm registers, $aligned aligned vector moves"
[ "$zmm" -gt 0 ] || { echo "NALT.dll has no AVX-512 kernels"; status=1; }
[ "$aligned" -eq 0 ] || status=1
exit $status
