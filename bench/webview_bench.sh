#!/bin/sh
# Runs the web-view bridge benchmark in a private Xvfb session, three times
# (each run starts a fresh web process). Usage: webview_bench.sh <build-dir>
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
for run in 1 2 3; do
    echo "-- run $run"
    "$here/../tests/support/with-x11-session" "$build/bench/webview_bench" 2>/dev/null
done
