#!/bin/sh
# Usage: pkgConfigConsumer.sh <c++ compiler> <install prefix> <libdir> <work dir> [flags]
# Compiles the consumer with the flags pkg-config gives (and the build's own
# compiler flags, such as sanitizers), then runs it. The rpath comes from
# pkg-config, as the README shows, so a shared build starts without
# LD_LIBRARY_PATH. An empty prefix and libdir leave pkg-config to its own
# search path, where an installed Debian package puts transform.pc.
set -eu
compiler=$1 prefix=$2 libdir=$3 work=$4 flags=${5:-}
here=$(dirname "$0")
mkdir -p "$work"
if [ -n "$prefix" ]; then
  export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
fi
# shellcheck disable=SC2046,SC2086
"$compiler" -std=c++17 $flags "$here/consumer.cpp" $(pkg-config --cflags --libs transform) \
  -Wl,-rpath,"$(pkg-config --variable=libdir transform)" -o "$work/consumer"
"$work/consumer"
