#!/bin/sh
# Times the page's drawing in the real web engine, inside a private Xvfb.
# Usage: bench/page_bench.sh [build-dir]
set -eu
build=${1:-build}
here=$(dirname "$0")
exec "$here/../tests/support/with-x11-session" "$build/bench/page_render" 2>/dev/null
