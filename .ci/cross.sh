#!/usr/bin/env bash
# Builds the library, its unit tests and the digest program for one target
# and runs them all through CTest, on the target's emulator, printing a short
# summary (the failing tests' output when something fails). The library
# promises the same bits on every target: tests/golden/digest.out is checked
# on each.
#
#   .ci/cross.sh <target>
#
# Targets: x86-64-nofma (the native build in build/, run again with glibc's
# FMA and AVX2 code turned off), aarch64, s390x, riscv64, i686 (qemu-user),
# mingw64 (Wine), wasm32 (Emscripten, Node.js). The packages are installed by
# .ci/run.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:?usage: .ci/cross.sh <target>}
dir=build-ci/cross/$target
log=$dir.log
mkdir -p build-ci/cross
start=$SECONDS

case $target in
  x86-64-nofma) toolchain= ;;
  aarch64 | s390x | riscv64 | i686) toolchain=cmake/toolchains/$target-linux-gnu.cmake ;;
  mingw64) toolchain=cmake/toolchains/x86_64-w64-mingw32.cmake ;;
  wasm32) toolchain=cmake/toolchains/wasm32-emscripten.cmake ;;
  *) echo "unknown target $target" >&2; exit 2 ;;
esac

# Wine keeps its Windows in a prefix of its own, made here once so that the
# tests running two at a time do not both make it.
if [ "$target" = mingw64 ]; then
  WINEPREFIX=$(mktemp -d)
  export WINEPREFIX WINEDEBUG=-all
  trap 'rm -rf "$WINEPREFIX"' EXIT
  /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
fi
# Emscripten's JavaScript optimiser finds its modules there.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

if [ -n "$toolchain" ]; then
  rm -rf "$dir"
  { cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/$toolchain" -DTRANSFORM_INSTALL=OFF \
      -DTRANSFORM_PROOFS=OFF &&
    cmake --build "$dir" -j2; } >"$log" 2>&1 || { tail -n 40 "$log"; exit 1; }
  built=$SECONDS
  echo "$target: built in $((built - start)) s"
else
  # glibc 2.33 and later spell these AVX2 and FMA, older ones AVX2_Usable
  # and FMA_Usable; each ignores the names it does not know.
  export GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2_Usable,-FMA_Usable,-AVX2,-FMA
  dir=build
  # The Quick start's build, made here when this runs on its own.
  if [ ! -f build/CTestTestfile.cmake ]; then
    { cmake -S . -B build && cmake --build build -j2; } >"$log" 2>&1 || { tail -n 40 "$log"; exit 1; }
  fi
  built=$SECONDS
fi

# On a failure, the failing tests once more, with their output. The proofs of
# the angle functions' bounds read sources only, and the Quick start's run
# has checked them: x86-64-nofma, which reuses its build, leaves them out.
ctest --test-dir "$dir" -j2 -E '^proof\.' >"$log.test" 2>&1 || {
  ctest --test-dir "$dir" --rerun-failed --output-on-failure 2>&1 | grep -vE '^ +Start ' | tail -n 80
  exit 1
}
grep -E '^[0-9]+% tests passed' "$log.test"
echo "$target: tests run in $((SECONDS - built)) s"
