#!/bin/sh
# Runs every benchmark program of a build directory and prints its figures.
# Usage: scripts/run-benchmarks.sh [build-dir] [benchmark-name-filter]
set -eu
build=${1:-build}
filter=${2:-}
for program in "$build"/bench/*_bench; do
    [ -x "$program" ] || continue
    case "$program" in *"$filter"*) ;; *) continue ;; esac
    echo "== $(basename "$program")"
    "$program"
done
for script in "$(dirname "$0")"/../bench/*.sh; do
    [ -x "$script" ] || continue
    case "$script" in *"$filter"*) ;; *) continue ;; esac
    echo "== $(basename "$script")"
    "$script" "$build"
done
