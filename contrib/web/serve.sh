#!/bin/sh
# Serves the board in the current directory to web browsers: websocketd
# serves this page and starts one host per connection, with the caller's
# connection as the host's standard input and output.
#
#   cd myboard && /path/to/contrib/web/serve.sh [PORT]
#
# VORTAN names the executable (default: build/vortan of this checkout);
# VORTAN_WEB_ADDRESS the address to listen on (default 127.0.0.1).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
port=${1:-8080}
vortan=${VORTAN:-$here/../../build/vortan}
export VORTAN_COM1=stdio,utf8
exec websocketd --address="${VORTAN_WEB_ADDRESS:-127.0.0.1}" --port="$port" \
  --binary=true --staticdir="$here" \
  --passenv=VORTAN_COM1,HOSTNODE,VORTAN_DRIVE_C,VORTAN_DRIVE_D,LANG \
  "$vortan" COM1: /DIRECT=9600
