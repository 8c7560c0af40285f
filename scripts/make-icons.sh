#!/bin/sh
# Makes every icon file of Verrantel from the two drawings in
# app/icons/source (app-icon.svg, tray-icon.svg).
#
# usage: scripts/make-icons.sh [output-directory]     (default: app/icons)
#
# Run it by hand after changing a drawing and commit what it writes:
#   app-16.png app-24.png app-32.png app-48.png app-64.png app-256.png
#                      the application icon images embedded in the program
#                      and in the Windows icon group
#   tray-icon.png      the 44x44 tray glyph
#   32x32.png 128x128.png 128x128@2x.png icon.icns icon.ico
#                      the packaging icons
# Every PNG is 8-bit RGBA, not interlaced, and carries only its image chunks,
# so the output is the same, byte for byte, on every run with the same tools.
#
# Tools (Debian packages): rsvg-convert (librsvg2-bin), icotool (icoutils),
# png2icns (icnsutils), python3. Exits with status 77 when one is missing.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
source_dir="$root/app/icons/source"
out=${1:-"$root/app/icons"}

for tool in rsvg-convert icotool png2icns python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "make-icons.sh: $tool is not installed (see scripts/install-deps.sh)" >&2
        exit 77
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out"

# render <drawing> <size> <png>: the drawing at <size> by <size> pixels.
render() {
    rsvg-convert --format=png --width="$2" --height="$2" --output="$work/rendered.png" "$1"
    python3 "$root/scripts/png-keep-critical.py" "$work/rendered.png" "$3" "$2"
}

app_sizes="16 24 32 48 64 256"
for size in $app_sizes; do
    render "$source_dir/app-icon.svg" "$size" "$work/out/app-$size.png"
done
render "$source_dir/app-icon.svg" 128 "$work/out/128x128.png"
render "$source_dir/app-icon.svg" 512 "$work/app-512.png"
cp "$work/out/app-32.png" "$work/out/32x32.png"
cp "$work/out/app-256.png" "$work/out/128x128@2x.png"

render "$source_dir/tray-icon.svg" 44 "$work/out/tray-icon.png"

# The Windows icon holds the six application images as PNG entries, exactly
# the files above; the resource script turns it into the icon group.
set --
for size in $app_sizes; do
    set -- "$@" "--raw=$work/out/app-$size.png"
done
icotool --create --output="$work/out/icon.ico" "$@"

# The macOS icon: 16, 32, 48, 128, 256 and 512 pixels.
png2icns "$work/out/icon.icns" \
    "$work/out/app-16.png" "$work/out/app-32.png" "$work/out/app-48.png" \
    "$work/out/128x128.png" "$work/out/app-256.png" "$work/app-512.png" >/dev/null
test -s "$work/out/icon.icns"

mkdir -p "$out"
for file in "$work/out"/*; do
    cp "$file" "$out/"
done
