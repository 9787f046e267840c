#!/usr/bin/env bash
# Set-up, build, then start the host on the demo board.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
cd demo
exec ../build/vortan "$@"
