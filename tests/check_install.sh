#!/bin/sh
# Installs the build tree into a temporary prefix, then builds and runs a C
# consumer against it twice: found by CMake (find_package(NALT)) and by
# pkg-config (nalt.pc).
set -eu
build=$1
source=$(cd "$(dirname "$0")" && pwd)/consumer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

echo "== CMake package"
cmake -S "$source" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/consumer"

echo "== pkg-config"
pcdir=$(dirname "$(find "$prefix" -name nalt.pc | head -n 1)")
flags=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs nalt)
libdir=$(PKG_CONFIG_PATH=$pcdir pkg-config --variable=libdir nalt)
# shellcheck disable=SC2086
${CC:-cc} -std=c99 -Wall -Wextra -Werror -o "$work/consumer-pc" "$source/consumer.c" $flags -lm -Wl,-rpath,"$libdir"
"$work/consumer-pc"
