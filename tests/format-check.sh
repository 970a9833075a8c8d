#!/bin/sh
# Checks that the C++ sources follow .clang-format: clang-format --dry-run
# -Werror over src/, tests/, fuzz/ and bench/. Prints what it would change.
set -eu
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
  echo "format-check: clang-format is missing (Debian: apt-get install clang-format)"
  exit 1
fi
files=$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'fuzz/*.cpp' 'fuzz/*.h' \
  'bench/*.cpp' 'bench/*.h' 2>/dev/null || find src tests fuzz bench -name '*.cpp' -o -name '*.h')
# shellcheck disable=SC2086
clang-format --dry-run -Werror $files
echo "format-check: $(echo "$files" | wc -w) files follow .clang-format"
