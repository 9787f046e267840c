#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for building and testing.
set -euo pipefail
# Build: the compilers, CMake and the libraries. Tests: the dBASE readers
# and writers, the telnet client, socat, websocketd, Chromium for the web
# page, systemd-socket-activate, lrzsz for file transfers and faketime for
# the clock. Benchmarks: Google Benchmark, SQLite and Lua as baselines.
packages=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config libgtest-dev
          libvterm-dev libtelnet-dev python3 python3-dbf python3-dbfread telnet socat
          websocketd chromium systemd lrzsz faketime libbenchmark-dev libsqlite3-dev lua5.4)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
# The browser test drives Chromium through playwright-core, pinned in
# tests/web/package-lock.json; it needs no browser download of its own.
web="$(cd "$(dirname "$0")/.." && pwd)/tests/web"
if command -v npm >/dev/null 2>&1 && [[ ! -f $web/node_modules/playwright-core/package.json ]]; then
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
fi
