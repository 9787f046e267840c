#!/usr/bin/env bash
# Set-up, then every test: the plain build, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz target for a
# few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)

bash scripts/build.sh
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300

# The web terminal in a real browser, where Chromium and Node.js are there.
if command -v chromium >/dev/null 2>&1 && command -v node >/dev/null 2>&1 &&
   [[ -d tests/web/node_modules/playwright-core ]]; then
  node tests/web/browser-test.mjs
fi

CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DVORTAN_SANITIZE=ON -DVORTAN_FUZZ=ON >/dev/null
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 600

fuzz_seconds=${VORTAN_FUZZ_SECONDS:-5}
for f in build-asan/fuzz_*; do
  [[ -x "$f" ]] || continue
  name=$(basename "$f")
  corpus="fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [[ -d "$corpus" ]] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "== $name (${fuzz_seconds}s)"
  (cd "$work" && ASAN_OPTIONS=detect_leaks=0 "$OLDPWD/$f" -max_total_time="$fuzz_seconds" \
     -max_len=4096 -timeout=10 -rss_limit_mb=2048 . >fuzz.log 2>&1) || {
    tail -50 "$work/fuzz.log"; echo "fuzz target $name failed"; exit 1; }
  rm -rf "$work"
done
echo "all tests passed"
