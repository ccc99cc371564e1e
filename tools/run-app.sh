#!/usr/bin/env bash
# Starts the built application; without a display, under Xvfb with a screenshot.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
bin="$build/src/zeva-notara"
if [ ! -x "$bin" ]; then
  echo "The application entry is not built yet ($bin)." >&2
  exit 1
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin"
fi
echo "No display: starting under Xvfb; a screenshot of the local window goes to $build/screenshot.png."
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24 -noreset" bash tools/headless-run.sh "$bin" "$build/screenshot.png"
