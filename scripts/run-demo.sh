#!/usr/bin/env bash
# Set-up, build, then start the host on the demo board and run its main
# program. Any arguments replace the statement run at start.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
cd demo
if (($#)); then
  exec ../build/vortan "$@"
fi
exec ../build/vortan "RUN 'MAIN'"
