#!/bin/sh
# scripts/install-deps.sh against stand-ins for dpkg-query, apt-get, clang
# and id: what it installs for what dpkg lists as installed, that it
# updates the package lists only when it installs, that alternatives are
# satisfied by either, and that the fuzzer runtime follows clang's version.
#
#   sh check_install_deps.sh SOURCE-ROOT
set -eu
script=$1/scripts/install-deps.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# Installed: the names in $work/installed, one a line.
cat > "$work/bin/dpkg-query" <<'SH'
#!/bin/sh
for a; do last=$a; done
grep -qx -- "$last" "$FAKE_DIR/installed" && printf 'ii ' || exit 1
SH
printf '#!/bin/sh\necho "$*" >> "$FAKE_DIR/apt.log"\n' > "$work/bin/apt-get"
printf '#!/bin/sh\necho 17.0.6\n' > "$work/bin/clang"
printf '#!/bin/sh\necho 0\n' > "$work/bin/id"
chmod +x "$work/bin/"*
export FAKE_DIR="$work" PATH="$work/bin:$PATH"

every=$(sh "$script" --list)
first=$(echo "$every" | sed 's/|.*//')
status=0
# installed (all: every first name; all-X: all but X), the first line expected.
check() {
  case $1 in
    all) echo "$first" > "$work/installed" ;;
    all-*) echo "$first" | grep -vxF "$(echo "${1#all-}" | tr ' ' '\n')" > "$work/installed" || : ;;
    *) echo "$1" | tr ' ' '\n' > "$work/installed" ;;
  esac
  got=$(sh "$script" --dry-run | head -n 1)
  [ "$got" = "$2" ] || { echo "installed $1: got '$got', want '$2'"; status=1; }
}
check all "install-deps: everything is installed"
check "all-cmake libblas-dev" "install-deps: would install: cmake libblas-dev"
echo "$first" | grep -vx libblas-dev > "$work/installed"; echo libopenblas-dev >> "$work/installed"
got=$(sh "$script" --dry-run | head -n 1)
[ "$got" = "install-deps: everything is installed" ] || { echo "libopenblas-dev for a BLAS: got '$got'"; status=1; }
check "all-libblas-dev r-base-core" "install-deps: would install: libblas-dev r-base-core"
check none "install-deps: would install: $(echo "$first" | tr '\n' ' ' | sed 's/ $//')"
echo "$every" | grep -qx libclang-rt-17-dev || { echo "the fuzzer runtime is not clang's version: $every"; status=1; }

# Installing: apt-get only when something is missing, the lists updated first.
echo "$first" > "$work/installed"
sh "$script" > /dev/null
[ ! -e "$work/apt.log" ] || { echo "apt-get ran with nothing missing: $(cat "$work/apt.log")"; status=1; }
echo "$first" | grep -vx -e cmake -e r-cran-vgam > "$work/installed"
sh "$script" > /dev/null
want="update -q
install -y -q --no-install-recommends cmake r-cran-vgam"
[ "$(cat "$work/apt.log")" = "$want" ] || { echo "apt-get: got '$(cat "$work/apt.log")', want '$want'"; status=1; }
[ $status = 0 ] && echo "install-deps: $(echo "$every" | wc -l) packages, every case as expected"
exit $status
