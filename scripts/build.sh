#!/usr/bin/env bash
# Builds the host in build/ (the same tree a plain CMake build makes).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
