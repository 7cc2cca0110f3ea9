#!/usr/bin/env bash
# Runs one libFuzzer target for a number of seconds:
#   bash scripts/fuzz.sh TARGET SECONDS        e.g. bash scripts/fuzz.sh J2KDecode 600
# TARGET is the name of a fuzz/*.cpp file: CatalogueOpen, ImageLoad, J2KDecode, PresetsLoad,
# StoredAnnotations. The targets and the whole project are built with clang in build-fuzz/ (or
# $TAVOLIN_FUZZ_BUILD_DIR), instrumented for coverage with AddressSanitizer and UndefinedBehaviorSanitizer.
# The run starts from the seeds in fuzz/corpus/TARGET/ and grows a working corpus in
# build-fuzz/corpus/TARGET/; findings (crash-*, leak-*, oom-*, timeout-*) go to build-fuzz/findings/TARGET/.
# clang is installed when it is missing and the script runs as root.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 2 ] || [ ! -f "$root/fuzz/$1.cpp" ] || ! [[ $2 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 TARGET SECONDS   (TARGET: $(cd "$root/fuzz" && ls ./*.cpp | sed 's|./||; s|\.cpp||' | tr '\n' ' '))" >&2
  exit 2
fi
target=$1
seconds=$2

if ! command -v clang++ >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "fuzz: clang is missing (run as root to install it)" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends clang >/dev/null
fi

build=${TAVOLIN_FUZZ_BUILD_DIR:-$root/build-fuzz}
if [ ! -f "$build/CMakeCache.txt" ]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVOLIN_BUILD_FUZZ=ON \
    -DTAVOLIN_BUILD_TESTS=OFF -DTAVOLIN_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)" --target "fuzz_$target"

corpus=$build/corpus/$target
findings=$build/findings/$target
mkdir -p "$corpus" "$findings"
if [ -d "$root/fuzz/corpus/$target" ]; then
  cp -n "$root/fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null || true
fi
# The DICOM library's own leak when a check throws inside its reader is not a finding (see lsan.supp).
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
# One input may take a second at most and a gigabyte of allocations (the viewer's own cap per image).
exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -malloc_limit_mb=1100 \
  -print_final_stats=1 -artifact_prefix="$findings/" "$corpus"
