#!/usr/bin/env bash
# Brings translations/tavolin_bg.ts in line with the sources: every text the interface shows (tr() and
# translate() in ui/, Tr() in the core layers, the resources' menus and strings) gets an entry; entries
# whose source text is gone are dropped. Translate the new entries (marked unfinished) with Qt Linguist
# or by hand; the tests fail while any is left.
#   bash scripts/update-translations.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
if ! cmake --build "$build" --target tavolin-texts >/dev/null; then
  cmake --build "$build" --target tavolin-texts >&2 || true
  exit 1
fi
texts="$(mktemp -d)"
trap 'rm -rf "$texts"' EXIT
"$build/tools/tavolin-texts" >"$texts/ResourceTexts.cpp"
lupdate="$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)"
cd "$root"
"$lupdate" -silent -I "$root" -no-obsolete -locations none -tr-function-alias translate+=Tr,QT_TRANSLATE_NOOP+=TR_NOOP \
  ui res media view graphics volume export "$texts/ResourceTexts.cpp" -ts translations/tavolin_bg.ts
