#!/usr/bin/env bash
# Lists the C++ files of the tree (*.cpp, *.hpp, *.h under git) that differ
# from their format by .clang-format, and fails when there is one. With
# --fix the files are formatted in place instead.
#
# The format is clang-format 14's, Debian's (scripts/setup.sh installs it):
# other versions lay out some constructs differently, so the check refuses
# to run with them.
#
#   bash scripts/check_format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null &&
     "$candidate" --version | grep -q 'clang-format version 14\.'; then
    formatter=$candidate
    break
  fi
done
if [ -z "$formatter" ]; then
  echo "check_format.sh: clang-format 14 not found (Debian: apt-get install clang-format-14)" >&2
  exit 2
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.hpp' '*.h')
else
  mapfile -t files < <(find . -path ./build -prune -o -path './build-*' -prune -o \
    -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print | sed 's@^\./@@' | sort)
fi

if [ "${1:-}" = "--fix" ]; then
  "$formatter" -i --style=file "${files[@]}"
  exit 0
fi

# One formatter process per batch of files, batches side by side; each
# batch prints the names of its files that differ from their format (short
# lines, so that the batches' lines do not mix).
mapfile -t unformatted < <(printf '%s\0' "${files[@]}" |
  xargs -0 -n 40 -P "$(nproc)" sh -c '"$0" --style=file --dry-run "$@" 2>&1 |
    sed -nE "s/^(.+):[0-9]+:[0-9]+: (warning|error): code should be clang-formatted.*/\\1/p" |
    sort -u' "$formatter" | sort -u)
if [ "${#unformatted[@]}" -gt 0 ]; then
  printf '%s\n' "${unformatted[@]}"
  echo "check_format.sh: ${#unformatted[@]} of ${#files[@]} files are not formatted" \
       "(bash scripts/check_format.sh --fix formats them)" >&2
  exit 1
fi
echo "check_format.sh: all ${#files[@]} files are formatted"
