#!/usr/bin/env bash
# Configures and builds Tavolin into build/ (or $TAVOLIN_BUILD_DIR). Arguments name the targets to
# build; without any, everything is built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVOLIN_BUILD_DIR:-$root/build}
# The compiler cache, when there, is shared between clones: paths are taken relative to the clone.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
if [ ! -f "$build/CMakeCache.txt" ]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
