#!/usr/bin/env bash
# Runs every test through CTest inside a virtual display and a private D-Bus
# session, so real-window tests need nothing from the machine's desktop.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
export NO_AT_BRIDGE=1
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1200x24" \
  ctest --test-dir "$build" --output-on-failure --timeout 600 -j2
