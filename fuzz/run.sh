#!/usr/bin/env bash
# Builds the libFuzzer target with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer and fuzzes for the given number of seconds
# (default 60), starting from a scratch copy of the checked-in corpus.
# Findings are written to fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

clang++ -std=c++17 -O1 -g -ffp-contract=off -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=all -I. \
  fuzz/transformFuzzer.cpp fuzz/matrixOps.cpp fuzz/stackOps.cpp fuzz/inverseOps.cpp \
  fuzz/cameraOps.cpp fuzz/graphicsOps.cpp fuzz/screenOps.cpp fuzz/inPlaceOps.cpp fuzz/sceneOps.cpp \
  transform/angles.cpp transform/anglesAccurate.cpp transform/camera.cpp transform/inverse.cpp \
  transform/kernels.cpp transform/manyMatrices.cpp transform/matrix.cpp transform/points.cpp \
  transform/pose.cpp transform/processorPaths.cpp transform/quaternion.cpp transform/scene.cpp \
  transform/screen.cpp transform/stackMatrix.cpp \
  -o "$work/transformFuzzer"

cp -r fuzz/corpus "$work/corpus"
mkdir -p fuzz/findings
"$work/transformFuzzer" -max_total_time="$seconds" -max_len=1024 -print_final_stats=1 \
  -artifact_prefix=fuzz/findings/ "$work/corpus"
