#!/usr/bin/env bash
# Fails, naming the files, when a C or C++ file under version control is not
# formatted by the project's .clang-format. "--fix" formats them instead.
# clang-format reads many files a run and one run goes on each core: starting
# it once a file cost most of the check's time.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' '*.hpp')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
# Each file clang-format would change is named on a line of its own
# ("FILE:LINE:COL: error: code should be clang-formatted ...").
status=0
out=$(printf '%s\0' "${files[@]}" |
  xargs -0 -n 16 -P "$(nproc)" clang-format --dry-run --Werror 2>&1) || status=$?
mapfile -t bad < <(grep -o '^[^:]*:[0-9]*:[0-9]*: error: code should be clang-formatted' <<<"$out" |
  cut -d: -f1 | sort -u)
if [ ${#bad[@]} -gt 0 ]; then
  echo "Not formatted by .clang-format (run scripts/check-format.sh --fix):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  # clang-format failed for another reason (a missing file, a broken .clang-format).
  echo "$out" >&2
  echo "format: clang-format failed (status $status)" >&2
  exit 1
fi
echo "format: ${#files[@]} files formatted"
