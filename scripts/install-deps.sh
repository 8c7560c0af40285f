#!/bin/sh
# Installs every Debian package that building, running and testing Verrantel
# needs. Idempotent: it asks apt only for what is missing, and refreshes the
# package lists only when it has something to install.
set -eu

PACKAGES="
build-essential
cmake
pkg-config
clang-format
libsqlite3-dev
libpcre2-dev
libicu-dev
libbrotli-dev
nlohmann-json3-dev
libgtk-3-dev
libwebkit2gtk-4.1-dev
libayatana-appindicator3-dev
libxcb1-dev
libgtest-dev
libgmock-dev
libbenchmark-dev
xvfb
xauth
dbus
dbus-x11
xclip
xsel
xdotool
x11-utils
imagemagick
librsvg2-bin
icoutils
icnsutils
binutils-mingw-w64-x86-64
python3
python3-dbus
python3-gi
gir1.2-gtk-3.0
python3-xlib
fonts-dejavu-core
fonts-droid-fallback
"

missing=""
for pkg in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $pkg"
    fi
done

if [ -z "$missing" ]; then
    exit 0
fi

echo "Installing:$missing"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y $missing
