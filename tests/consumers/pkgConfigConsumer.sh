#!/bin/sh
# Usage: pkgConfigConsumer.sh <c++ compiler> <install prefix> <libdir> <work dir> <sse2> [flags]
# Compiles the consumer with the flags pkg-config gives (and the build's own
# compiler flags, such as sanitizers), then runs it. The rpath comes from
# pkg-config, as the README shows, so a shared build starts without
# LD_LIBRARY_PATH. An empty prefix and libdir leave pkg-config to its own
# search path, where an installed Debian package puts transform.pc.
#
# Then compiles it again through transform-samebits, as docs/sameBits.md
# shows, and fails unless that compile line holds -ffp-contract=off (and,
# with <sse2> ON, as on 32-bit x86, -msse2 -mfpmath=sse) beside the
# library's own flags.
set -eu
compiler=$1 prefix=$2 libdir=$3 work=$4 sse2=$5 flags=${6:-}
here=$(dirname "$0")
mkdir -p "$work"
if [ -n "$prefix" ]; then
  export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
fi
# shellcheck disable=SC2046,SC2086
"$compiler" -std=c++17 $flags "$here/consumer.cpp" $(pkg-config --cflags --libs transform) \
  -Wl,-rpath,"$(pkg-config --variable=libdir transform)" -o "$work/consumer"
"$work/consumer"

# shellcheck disable=SC2046,SC2086
set -- "$compiler" -std=c++17 $flags "$here/consumer.cpp" \
  $(pkg-config --cflags --libs transform-samebits) \
  -Wl,-rpath,"$(pkg-config --variable=libdir transform)" -o "$work/sameBitsConsumer"
expected="-ffp-contract=off -ltransform"
if [ "$sse2" = ON ]; then
  expected="$expected -msse2 -mfpmath=sse"
fi
for flag in $expected; do
  case " $* " in
    *" $flag "*) ;;
    *) echo "transform-samebits: $flag is not on the compile line: $*" >&2; exit 1 ;;
  esac
done
echo "transform-samebits: compiled with $expected"
"$@"
"$work/sameBitsConsumer"
