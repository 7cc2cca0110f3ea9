#!/usr/bin/env bash
# The layer check passes on the repository and names every kind of wrong include in a made-up tree.
set -euo pipefail
script=$1
"$script" >/dev/null

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{codec,res,media,volume,view,graphics,export,ui}
printf '#include "view/ViewData.h"\n#include "codec/J2KCodec.h"\n' >"$tree/media/A.cpp"
printf '#include "ui/MainFrame.h"\n#include "graphics/Line.h"\n#include "media/ImageEntry.h"\n' >"$tree/view/B.cpp"
printf '#include <QWidget>\n#include "view/ViewData.h"\n' >"$tree/graphics/C.h"
printf '#include "media/Media.h"\n' >"$tree/res/D.h"
printf '#include <QtCore/QString>\n#include <dcmtk/dcmdata/dctk.h>\n' >"$tree/codec/E.cpp"
printf '#include <QWidget>\n#include "graphics/Line.h"\n' >"$tree/ui/F.cpp"
printf '#include "view/ViewData.h"\n#include "media/ImageEntry.h"\n' >"$tree/volume/G.cpp"
printf '#include "volume/Volume.h"\n' >"$tree/media/H.cpp"
printf '#include "graphics/Line.h"\n#include "ui/MainFrame.h"\n#include <QImage>\n' >"$tree/export/I.cpp"
printf '#include "export/MediaExport.h"\n' >"$tree/graphics/J.cpp"

if out=$("$script" "$tree" 2>&1); then
  echo "the check passed a tree with wrong includes" >&2
  exit 1
fi
expected=(
  "media/A.cpp:1: media/ must not include view/"
  "view/B.cpp:1: view/ must not include ui/"
  "view/B.cpp:2: view/ must not include graphics/"
  "graphics/C.h:1: graphics/ must not include Qt"
  "res/D.h:1: res/ must not include media/"
  "codec/E.cpp:1: codec/ must not include Qt"
  "volume/G.cpp:1: volume/ must not include view/"
  "media/H.cpp:1: media/ must not include volume/"
  "export/I.cpp:2: export/ must not include ui/"
  "export/I.cpp:3: export/ must not include Qt"
  "graphics/J.cpp:1: graphics/ must not include export/"
)
for e in "${expected[@]}"; do
  grep -qF "$e" <<<"$out" || { echo "missing: $e" >&2; echo "$out" >&2; exit 1; }
done
# Allowed includes are not reported: exactly the expected lines and nothing else.
if [ "$(grep -c 'must not include' <<<"$out")" -ne ${#expected[@]} ]; then
  echo "unexpected reports:" >&2
  echo "$out" >&2
  exit 1
fi
