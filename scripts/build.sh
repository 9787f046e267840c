#!/usr/bin/env bash
# Builds the host in build/ (the same tree a plain CMake build makes).
# Arguments name the targets to build (for example "vortan" for the
# executable alone); without any, everything is built, tests included.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build "${targets[@]}"
