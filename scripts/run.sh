#!/usr/bin/env bash
# Installs what is missing, builds, writes the demo media into demo/ and opens Tavolin on it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVOLIN_BUILD_DIR:-$root/build}
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" tavolin tavolin-mkmedia
demo="$root/demo"
if [ ! -f "$demo/DICOMDIR" ]; then
  "$build/tools/tavolin-mkmedia" "$demo"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display (DISPLAY and WAYLAND_DISPLAY are unset); Tavolin needs a desktop session" >&2
fi
"$build/tavolin" "$demo"
