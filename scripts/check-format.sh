#!/usr/bin/env bash
# Fails, naming the files, when any C++ file differs from what clang-format makes of it.
# Usage: scripts/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [[ ${1:-} == --fix ]]; then
    clang-format -i "${files[@]}"
    exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/format.$$; then
    grep -o '^[^:]*\.\(cpp\|h\)' /tmp/format.$$ | sort -u | sed 's/^/not formatted: /' >&2
    rm -f /tmp/format.$$
    echo "Run 'make format'." >&2
    exit 1
fi
rm -f /tmp/format.$$
