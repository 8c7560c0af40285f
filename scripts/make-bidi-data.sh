#!/bin/sh
# Writes src/bidi_data.js, the page's copy of ICU's bidi character data, with
# the generator tools/bidi_data/make_bidi_data built against the system's ICU.
#
# usage: scripts/make-bidi-data.sh [build-directory]     (default: build)
#
# Run it by hand after ICU changes and commit what it writes; the unit test
# bidi_data_test fails while the committed file differs from what the
# generator prints.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target make_bidi_data

# Written beside the file and moved over it, so that a failed run leaves the
# committed file as it was.
out="$root/src/bidi_data.js"
"$build/tools/bidi_data/make_bidi_data" >"$out.new" || { rm -f "$out.new"; exit 1; }
mv "$out.new" "$out"
echo "wrote $out"
