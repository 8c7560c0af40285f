#!/bin/sh
# Figures of the real program: capture latency, start-up with 500 stored
# clips, resident memory and idle CPU (bench/e2e_bench.py), in a private Xvfb
# and session bus. Usage: bench/e2e_bench.sh <build-dir>
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
exec "$here/../tests/support/with-x11-session" /usr/bin/python3 "$here/e2e_bench.py" "$build" 2>/dev/null
