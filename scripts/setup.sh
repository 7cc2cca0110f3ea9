#!/usr/bin/env bash
# Installs the Debian packages Tavolin needs to build, run and test. Idempotent: when everything is
# present it prints nothing and touches nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libx11-dev
  # the interface in Bulgarian: lupdate and lrelease, and Qt's own texts translated
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  libdcmtk-dev dcmtk zlib1g-dev
  libopenjp2-7-dev
  libswscale-dev libavutil-dev
  # Qt PDF: encapsulated PDF reports shown in a window of the program
  qt6-pdf-dev
  # ZIP files and ISO 9660 disc images opened in place
  libarchive-dev
  # cine written as MP4 (H.264) or GIF
  libavcodec-dev libavformat-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2 fonts-dejavu-core
  xvfb xauth xdg-utils
  # the real-display tests: a window manager, XTEST input and screen captures
  openbox libxtst-dev xdotool x11-apps x11-utils
  # the installation: icons drawn from the SVG, the menu entry's check, the Debian package's dependencies
  librsvg2-bin desktop-file-utils dpkg-dev file
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
echo "setup: installing ${missing[*]}"
if ! apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; then
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
