#!/usr/bin/env bash
# Set-up, build the executable (not the tests), then serve the demo board to
# telnet callers on a loopback port (VORTAN_COM1, default tcp:127.0.0.1:2323):
# call in with
#   telnet 127.0.0.1 2323
# Arguments, when given, replace the command tail (for example "RUN 'MAIN'"
# to run the board on the local console instead).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh vortan
cd demo
if (($#)); then
  exec ../build/vortan "$@"
fi
export VORTAN_COM1="${VORTAN_COM1:-tcp:127.0.0.1:2323}"
line="${VORTAN_COM1#tcp:}"
line="${line%%,*}"
echo "Serving the demo board: call in with  telnet ${line%:*} ${line##*:}"
exec ../build/vortan COM1:
