#!/usr/bin/env bash
# Runs every fuzz target of fuzz/ for SECONDS each, two at a time, starting
# from its committed seeds and the corpus it grew in earlier runs (kept in the
# build folder). A crash, a sanitizer report or a broken property fails the
# run; the input that did it is kept in BUILD/findings/TARGET/.
set -euo pipefail
build=$1
seconds=$2
cd "$(dirname "$0")/.."
root=$PWD

run_one() {
  local name=$1
  local grown=$build/corpus/$name findings=$build/findings/$name log=$build/fuzz-$name.log
  mkdir -p "$grown" "$findings"
  if UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1" \
    "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
      -use_value_profile=1 -print_final_stats=1 -artifact_prefix="$findings/" \
      "$grown" "$root/fuzz/corpus/$name" >"$log" 2>&1; then
    echo "$name: $(grep -m1 '^stat::number_of_executed_units' "$log" | awk '{print $2}') runs," \
      "corpus $(ls "$grown" | wc -l) grown inputs, nothing found"
  else
    echo "$name: FAILED, see $log and $findings/"
    grep -E 'ERROR|property broken|runtime error|SUMMARY' "$log" | head -5
    return 1
  fi
}
export -f run_one
export build seconds root

summary=$build/fuzz-summary.txt
status=0
ls fuzz/corpus | xargs -P 2 -I{} bash -c 'run_one {}' | tee "$summary" || status=$?
echo "fuzz: $(grep -c 'nothing found' "$summary") passed, $(grep -c 'FAILED' "$summary") failed"
exit "$status"
