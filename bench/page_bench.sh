#!/bin/sh
# Times the page's drawing in the real web engine, inside a private Xvfb: the
# page of each PAGE-DIR in turn (each may be given as LABEL=DIR; the
# repository's src/ when none is given), side by side.
# Usage: bench/page_bench.sh [build-dir [[LABEL=]PAGE-DIR...]]
set -eu
build=${1:-build}
[ "$#" -eq 0 ] || shift
here=$(dirname "$0")
exec "$here/../tests/support/with-x11-session" "$build/bench/page_render" "$@" 2>/dev/null
