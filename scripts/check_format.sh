#!/usr/bin/env bash
# Checks that every C++ file in the tree is formatted as .clang-format says.
# Usage: scripts/check_format.sh [--fix]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/kuvra-format.$$; then
  head -n 40 /tmp/kuvra-format.$$ >&2
  rm -f /tmp/kuvra-format.$$
  echo "format: files differ from .clang-format; run scripts/check_format.sh --fix" >&2
  exit 1
fi
rm -f /tmp/kuvra-format.$$
echo "format: ${#files[@]} files as .clang-format says"
