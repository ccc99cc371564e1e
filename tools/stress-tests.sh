#!/usr/bin/env bash
# Runs the suite several times in a row while busy processes keep every core
# loaded, as a shared CI machine or a laptop in the middle of a build does: a
# test that waits a fixed time instead of for its event fails here.
#
#   bash tools/stress-tests.sh [--runs N] [--per-core K] BUILD [CTest arguments…]
#
# N whole runs (3 by default) of tools/run-tests.sh, K busy processes per core
# beside them (4 by default); stops at the first failing run with its status.
# The load ends with the script, however it ends.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=3
per_core=4
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --per-core) per_core=$2; shift 2 ;;
    -h | --help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
build=${1:-build}
shift || true
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "--runs: a positive whole number" >&2; exit 2; }
[[ "$per_core" =~ ^[0-9]+$ ]] || { echo "--per-core: a whole number" >&2; exit 2; }
[ -d "$build" ] || { echo "$build: no such build folder" >&2; exit 2; }

busy=()
stop_load() {
  [ ${#busy[@]} -gt 0 ] && kill "${busy[@]}" 2>/dev/null || true
  [ ${#busy[@]} -gt 0 ] && wait "${busy[@]}" 2>/dev/null || true
  busy=()
}
trap stop_load EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

count=$(( $(nproc) * per_core ))
for ((i = 0; i < count; ++i)); do
  # A subshell of its own: killing it ends the loop at once.
  ( trap - INT TERM; while :; do :; done ) &
  busy+=("$!")
done
echo "stress: $count busy processes on $(nproc) cores, $runs runs"

for ((run = 1; run <= runs; ++run)); do
  echo "stress: run $run of $runs (load $(cut -d' ' -f1 /proc/loadavg))"
  start=$SECONDS
  status=0
  bash tools/run-tests.sh "$build" "$@" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "stress: run $run failed (status $status) after $((SECONDS - start)) s" >&2
    exit "$status"
  fi
  echo "stress: run $run passed in $((SECONDS - start)) s"
done
echo "stress: $runs runs passed under load"
