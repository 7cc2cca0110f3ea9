#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVOLIN_BUILD_DIR:-$root/build}
bash "$root/scripts/setup.sh"
# The compiler cache, when there, is shared between clones: paths are taken relative to the clone.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
bash "$root/scripts/check-layers.sh"
bash "$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 --label-exclude display

# ---- The real display: Xvfb with openbox, the program driven by XTEST input and judged by the screen
# itself. A display that cannot start fails the run.
bash "$root/scripts/display.sh" ctest --output-on-failure --timeout 600 --label-regex display

# ---- AddressSanitizer and UndefinedBehaviorSanitizer ------------------------------------------------
# The test suite again, built with ASan and UBSan in a build folder of its own (build-asan, or
# $TAVOLIN_ASAN_BUILD_DIR): memory errors, leaks and undefined behaviour fail the run. Benchmarks are not
# built. TAVOLIN_SKIP_ASAN=1 skips this block.
if [ "${TAVOLIN_SKIP_ASAN:-0}" != 1 ]; then
  asan=${TAVOLIN_ASAN_BUILD_DIR:-$root/build-asan}
  if [ ! -f "$asan/CMakeCache.txt" ]; then
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVOLIN_SANITIZE=address,undefined \
      -DTAVOLIN_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
  fi
  cmake --build "$asan" --parallel "$(nproc)"
  (
    cd "$asan"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # Leaks inside the system libraries the windows use (fonts, X, D-Bus) are theirs, not ours.
    export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
    ctest --output-on-failure --parallel "$(nproc)" --timeout 1200 --label-exclude display
  )
fi
# ---- end of the AddressSanitizer and UndefinedBehaviorSanitizer block -------------------------------

# --- ThreadSanitizer: the decode cache, its pool of decoding threads, a series view decoding in the
# background, the media read begun at start-up and a volume filled by the decoding threads (tests_media,
# tests_app, tests_volume), in a build folder of their own; only those test executables are built.
# TAVOLIN_SKIP_TSAN=1 leaves it out.
if [ "${TAVOLIN_SKIP_TSAN:-0}" != 1 ]; then
  tsan=${TAVOLIN_TSAN_BUILD_DIR:-$root/build-tsan}
  launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVOLIN_BUILD_BENCH=OFF "${launcher[@]}" \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
  cmake --build "$tsan" --parallel "$(nproc)" --target tests_media tests_app tests_volume
  export TSAN_OPTIONS="halt_on_error=1 suppressions=$root/scripts/tsan.supp"
  "$tsan/tests/tests_media" --gtest_filter='DecodeCache*:StartupMedia.ReadBegunEarly'
  "$tsan/tests/tests_app" --gtest_filter='SeriesViewDecode*'
  "$tsan/tests/tests_volume" --gtest_filter='VolumeLoader*'
  unset TSAN_OPTIONS
fi
# --- end ThreadSanitizer ---
