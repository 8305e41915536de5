#!/usr/bin/env bash
# Builds every fuzz target (and only what each needs) and runs each for a while.
# Usage: scripts/run-fuzzers.sh SECONDS_EACH
set -euo pipefail
seconds=${1:-600}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build/fuzz
targets=(log_content_fuzzer)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}"

corpus_of() {
    local dir=$build/corpus/$1
    mkdir -p "$dir"
    case $1 in
        log_content_fuzzer)
            for f in tests/fixtures/tree/claude/*.jsonl tests/fixtures/tree/codex/*.json*; do
                # The first byte picks line-by-line reading and the start date.
                [ -f "$f" ] && { printf '\x01'; cat "$f"; } >"$dir/seed-$(basename "$f")"
            done ;;
    esac
    echo "$dir"
}

status=0
for t in "${targets[@]}"; do
    echo "== $t for ${seconds}s"
    "$build/tests/fuzz/$t" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
        "$(corpus_of "$t")" || status=$?
done
exit $status
