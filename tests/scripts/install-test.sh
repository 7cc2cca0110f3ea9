#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs of it: the program starts
# (without a display) and finds its help pages and icons there, the menu entry is valid, and the icon
# is in the theme's sizes.
# Usage: install-test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "install test: $*" >&2; exit 1; }

[ -x "$prefix/bin/tavolin" ] || fail "no program in bin/"
# The program no longer has its build folder beside it: the help must come from share/tavolin.
out=$(env -u QT_QPA_PLATFORM -u DISPLAY "$prefix/bin/tavolin" --check-install) || fail "self-check failed: $out"
grep -qx "help: $prefix/share/tavolin/TavolinEN.html" <<<"$out" || fail "English help not found: $out"
grep -qx "help: $prefix/share/tavolin/TavolinBG.html" <<<"$out" || fail "Bulgarian help not found: $out"
grep -qx "icons: ok" <<<"$out" || fail "icons: $out"

desktop=$prefix/share/applications/tavolin.desktop
[ -f "$desktop" ] || fail "no menu entry"
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate missing (scripts/setup.sh installs it)"
desktop-file-validate "$desktop" >/dev/null || { desktop-file-validate "$desktop" >&2; fail "invalid menu entry"; }
grep -qx 'Exec=tavolin %f' "$desktop" || fail "menu entry does not pass the path"
grep -qx 'MimeType=application/dicom;inode/directory;' "$desktop" || fail "menu entry without its MIME types"

icons=$prefix/share/icons/hicolor
[ -f "$icons/scalable/apps/tavolin.svg" ] || fail "no scalable icon"
for size in 16 32 48 64 128 256; do
  png=$icons/${size}x${size}/apps/tavolin.png
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  file "$png" | grep -q "PNG image data, $size x $size" || fail "$png is not a ${size}x${size} PNG"
done
echo "install test: program, help, menu entry and icons in place under $prefix"
