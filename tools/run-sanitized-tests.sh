#!/usr/bin/env bash
# Runs the tests of a sanitizer build: `address` (AddressSanitizer and
# UndefinedBehaviorSanitizer, every test) or `thread` (ThreadSanitizer, the
# tests that load no GTK). Any report fails its test. Further arguments go to
# CTest.
set -euo pipefail
kind=$1
build=$2
cd "$(dirname "$0")/.."
rules=$PWD/tools/sanitizers
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$rules/ubsan.supp"
# GLib's slice allocator would hide its blocks from the sanitizers.
export G_SLICE=always-malloc
case $kind in
  address)
    export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=0"
    export LSAN_OPTIONS="suppressions=$rules/lsan.supp:print_suppressions=0"
    ;;
  thread)
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$rules/tsan.supp"
    ;;
  *)
    echo "usage: $0 address|thread BUILD" >&2
    exit 2
    ;;
esac
exec bash tools/run-tests.sh "$build" "${@:3}"
