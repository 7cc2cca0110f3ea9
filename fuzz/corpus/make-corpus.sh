#!/usr/bin/env bash
# Writes the fuzz targets' seeds into fuzz/corpus/<target>/ from the demo media that tavolin-mkmedia
# writes: a few small files of each kind, and the pieces the narrower targets read (a JPEG 2000 code
# stream, an image's header with its stored annotations). Uses DCMTK's command-line tools.
#   bash fuzz/corpus/make-corpus.sh [BUILD_DIR]     (default build/, which must hold tools/tavolin-mkmedia)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
corpus=$root/fuzz/corpus
demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
ASAN_OPTIONS=detect_leaks=0 "$build/tools/tavolin-mkmedia" "$demo/media" >/dev/null

syntax() { dcmdump -q -M +P 0002,0010 "$1" 2>/dev/null | awk '{print $3}'; }
# The smallest image of the demo media in the given transfer syntax (as dcmdump names it).
smallest() {
  find "$demo/media/DICOM" -type f -printf '%s %p\n' | sort -n | while read -r _ file; do
    if [ "$(syntax "$file")" = "=$1" ]; then echo "$file"; break; fi
  done
}

rm -rf "$corpus"/CatalogueOpen "$corpus"/ImageLoad "$corpus"/J2KDecode "$corpus"/PresetsLoad "$corpus"/StoredAnnotations
mkdir -p "$corpus"/{CatalogueOpen,ImageLoad,J2KDecode,PresetsLoad,StoredAnnotations}
cp "$demo/media/DICOMDIR" "$corpus/CatalogueOpen/demo-dicomdir"
cp "$demo/media/PREDEFWL.DAT" "$corpus/PresetsLoad/demo-predefwl"
cp "$(smallest LittleEndianExplicit)" "$corpus/ImageLoad/explicit-little-endian"
cp "$(smallest RLELossless)" "$corpus/ImageLoad/rle"
j2k=$(smallest JPEG2000LosslessOnly)
cp "$j2k" "$corpus/ImageLoad/jpeg2000"
# The code stream: the first fragment after the offset table.
mkdir -p "$demo/pixels"
dcmdump -q +W "$demo/pixels" "$j2k" >/dev/null
cp "$demo/pixels/$(basename "$j2k").1.raw" "$corpus/J2KDecode/demo-codestream"
# The image with stored annotations, without its pixel data.
annotated=
for file in $(find "$demo/media/DICOM" -type f); do
  if [ -n "$(dcmdump -q -M +P 0071,1010 "$file" 2>/dev/null)" ]; then annotated=$file; break; fi
done
cp "$annotated" "$demo/annotated"
dcmodify -q -nb -ea "(7fe0,0010)" "$demo/annotated"
cp "$demo/annotated" "$corpus/StoredAnnotations/demo-annotations"
du -sh "$corpus"
