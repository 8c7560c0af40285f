#!/bin/sh
# A text over the clipboard's read bound left on the clipboard for 15 s: the
# real program's CPU seconds and the number of transfers, beside the owner's
# CPU seconds (bench/over_bound_bench.py), in a private Xvfb and session bus.
# Several build directories (each may be given as LABEL=DIR) are compared
# side by side. Usage: bench/over_bound_bench.sh [[LABEL=]BUILD-DIR...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ "$#" -gt 0 ] || set -- build
exec "$here/../tests/support/with-x11-session" /usr/bin/python3 "$here/over_bound_bench.py" "$@" 2>/dev/null
