#!/usr/bin/env bash
# Runs every test through CTest inside a virtual display and a private D-Bus
# session, so real-window tests need nothing from the machine's desktop.
# Arguments after the build folder go to CTest (for instance -R PATTERN).
set -euo pipefail
build=${1:-build}
shift || true
cd "$(dirname "$0")/.."
export NO_AT_BRIDGE=1
# A test that fails once is run once more: under a shared virtual display a
# connection to the X server is occasionally refused. A real fault fails twice.
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1200x24 -maxclients 512 -nolisten tcp" \
  ctest --test-dir "$build" --output-on-failure --timeout 600 -j2 --repeat until-pass:2 "$@"
