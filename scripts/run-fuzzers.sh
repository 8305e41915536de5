#!/usr/bin/env bash
# Builds every fuzz target (and only what each needs) and runs each for a while.
# Usage: scripts/run-fuzzers.sh SECONDS_EACH
set -euo pipefail
seconds=${1:-600}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build/fuzz
targets=(log_content_fuzzer log_format_fuzzer running_total_fuzzer server_request_fuzzer)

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
        log_format_fuzzer)
            # The first byte picks the format (its value mod 9: Claude Code, Codex, Gemini CLI,
            # Copilot CLI, Amp, Qwen Code, Kimi CLI, Cline, Roo Code; bit 7 for a .json name),
            # the second where the first read stops; then the file.
            local k=0 seed
            for seed in \
                '\x00\x80{"type":"assistant","timestamp":"2026-01-01T00:00:00Z","requestId":"r","message":{"id":"m","usage":{"input_tokens":5,"output_tokens":1,"cache_read_input_tokens":3}}}\n' \
                '\x01\x80{"timestamp":"2026-01-01T00:00:00Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"total_tokens":9},"last_token_usage":{"input_tokens":5,"output_tokens":4,"total_tokens":9}}}}\n' \
                '\x02\x80{"sessionId":"s","projectHash":"h"}\n{"id":"m","timestamp":"2026-01-01T00:00:00Z","type":"gemini","tokens":{"input":5,"output":1,"total":6}}\n' \
                '\x03\x80{"type":"session.usage_record","data":{"usage":{"inputTokens":5,"outputTokens":1,"accounting":{"usageId":"u"}}},"timestamp":"2026-01-01T00:00:00Z"}\n' \
                '\x82\x80{"id":"T-1","created":1767225600000,"messages":[{"role":"assistant","messageId":1,"usage":{"totalInputTokens":5,"outputTokens":1,"timestamp":"2026-01-01T00:00:00Z"}}]}' \
                '\x05\x80{"uuid":"u","sessionId":"s","timestamp":"2026-01-01T00:00:00Z","type":"assistant","usageMetadata":{"promptTokenCount":5,"candidatesTokenCount":1,"totalTokenCount":6}}\n' \
                '\x06\x80{"timestamp":1767225600.5,"message":{"type":"SubagentEvent","payload":{"event":{"type":"StatusUpdate","payload":{"token_usage":{"input_other":1,"output":2},"message_id":"m"}}}}}\n' \
                '\x85\x80[{"ts":1767225600000,"type":"say","say":"api_req_started","text":"{\\"tokensIn\\":5,\\"cacheReads\\":9}","modelInfo":{"providerId":"anthropic"}}]' \
                '\x86\x80[{"ts":1767225600000,"type":"say","say":"api_req_started","text":"{\\"tokensIn\\":5,\\"apiProtocol\\":\\"anthropic\\"}"}]'; do
                printf '%b' "$seed" >"$dir/seed-$k"
                k=$((k + 1))
            done ;;
        running_total_fuzzer)
            # The first byte picks the reader (mod 4: a Droid settings file, an older Goose
            # session's first line, a Zed row's data as it is, and compressed); then the bytes.
            local k=0 seed
            for seed in \
                '\x00{"model":"m","tokenUsage":{"inputTokens":5,"outputTokens":1,"cacheCreationTokens":2,"cacheReadTokens":9}}' \
                '\x01{"working_dir":"/src","accumulated_total_tokens":9,"accumulated_input_tokens":5,"accumulated_output_tokens":4}\n' \
                '\x03{"version":"0.3.0","cumulative_token_usage":{"input_tokens":5,"output_tokens":1,"cache_read_input_tokens":9}}'; do
                printf '%b' "$seed" >"$dir/seed-$k"
                k=$((k + 1))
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
