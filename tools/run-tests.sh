#!/usr/bin/env bash
# Runs every test through CTest inside a virtual display and a private D-Bus
# session, so real-window tests need nothing from the machine's desktop.
# Arguments after the build folder go to CTest (for instance -R PATTERN).
set -euo pipefail
build=${1:-build}
shift || true
cd "$(dirname "$0")/.."
export NO_AT_BRIDGE=1
# -noreset: by default Xvfb resets whenever its last client leaves and refuses
# connections meanwhile, which fails a test that happens to connect then.
# No test is run twice: a test that fails once shows a fault.
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1200x24 -maxclients 512 -nolisten tcp -noreset" \
  ctest --test-dir "$build" --output-on-failure --timeout 600 -j2 "$@"
