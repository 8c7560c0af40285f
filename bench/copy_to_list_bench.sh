#!/bin/sh
# From a copy to the entry in the page's list of the real program, for texts
# of 1 KiB, 10 MB and 100 MB, beside the time to the row in history.db
# (bench/copy_to_list_bench.py), in a private Xvfb and session bus. Several
# build directories (each may be given as LABEL=DIR) are compared side by
# side. Usage: bench/copy_to_list_bench.sh [[LABEL=]BUILD-DIR...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ "$#" -gt 0 ] || set -- build
exec "$here/../tests/support/with-x11-session" /usr/bin/python3 "$here/copy_to_list_bench.py" "$@" 2>/dev/null
