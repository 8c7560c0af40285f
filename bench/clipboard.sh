#!/bin/sh
# Runs the clipboard benchmark inside a private X server (it needs a display
# and xclip as the other client). Usage: bench/clipboard.sh [build-dir]
set -eu
here=$(dirname "$0")
build=${1:-build}
exec "$here/../tests/support/with-x11-session" "$build/bench/clipboard_xbench"
