#!/usr/bin/env bash
# Checks that every C++ file of the tree is formatted by the root
# .clang-format; with --fix, formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- src tests bench fuzz 'tools/*.cpp' |
  grep -E '\.(c|cc|cpp|h|hpp)$')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run -Werror "${files[@]}"
fi
