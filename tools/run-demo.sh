#!/usr/bin/env bash
# Starts the demo: the built application against a stand-in platform on this
# machine (build/tools/demo/zeva_demo). Without a display, under Xvfb and a
# private D-Bus session, with a screenshot once the platform window is shown.
#   usage: run-demo.sh [BUILD_DIR] [zeva_demo options]
set -euo pipefail
build=${1:-build}
shift || true
cd "$(dirname "$0")/.."
demo="$build/tools/demo/zeva_demo"
if [ ! -x "$demo" ]; then
  echo "The demo is not built yet ($demo)." >&2
  exit 1
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$demo" "$@"
fi
echo "No display: starting under Xvfb; a screenshot goes to $build/demo.png."
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1440x900x24 -noreset" \
  "$demo" --screenshot "$build/demo.png" "$@"
