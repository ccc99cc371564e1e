#!/usr/bin/env bash
# Runs the benchmarks: the URL parser's throughput, then the start-up
# benchmark inside a virtual display and a private D-Bus session. Arguments
# go to the start-up benchmark (see `build/bench/startup/startup_bench --help`).
set -euo pipefail
build=${1:-build}
shift || true
cd "$(dirname "$0")/.."
"$build/bench/url/url_bench"
echo
export NO_AT_BRIDGE=1
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp -noreset" \
  "$build/bench/startup/startup_bench" "$@"
