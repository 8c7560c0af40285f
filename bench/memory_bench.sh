#!/bin/sh
# Memory of the real program: idle with 500 stored clips, and the peak and
# after-clear figures of a 100 MB copy (bench/memory_bench.py), in a private
# Xvfb and session bus. Usage: bench/memory_bench.sh <build-dir>
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
exec "$here/../tests/support/with-x11-session" /usr/bin/python3 "$here/memory_bench.py" "$build" 2>/dev/null
