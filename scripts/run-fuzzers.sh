#!/usr/bin/env bash
# Builds every fuzz target (and only what each needs) and runs each for a while.
# Usage: scripts/run-fuzzers.sh SECONDS_EACH
set -euo pipefail
seconds=${1:-600}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build/fuzz
targets=(log_content_fuzzer server_request_fuzzer)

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
        server_request_fuzzer)
            # Method byte (0 GET, 1 POST), then path, query and body on their own lines;
            # {A} and {B} stand for two users' ids.
            local n=0 seed
            for seed in \
                '\x00/healthz\n\n' \
                '\x00/friends/{A}\n\n' \
                '\x00/leaderboard/{A}\ntimeframe=Week\n' \
                '\x01/users\n\n{"userId":"{A}","handle":"ana","inviteCode":"AAAAAAAA","avatarDataURL":"data:image/png;base64,AA"}' \
                '\x01/friends/request\n\n{"fromUserId":"{A}","handleOrInviteCode":"bbbbbbbb"}' \
                '\x01/friends/respond\n\n{"userId":"{B}","friendId":"{A}","status":"accepted"}' \
                '\x01/usage\n\n{"userId":"{A}","handle":"ana","aggregates":[{"app":"Codex","timeframe":"Month","periodStart":"2026-11-30T13:00:00Z","tokens":5}]}'; do
                printf "$seed" >"$dir/seed-$n"; n=$((n + 1))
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
