#!/usr/bin/env bash
# What the running app costs while a session writes: the real app (offscreen, its window
# open, so friends' boards are fetched every 30 s) on the
# generated tree against a local burnboard-server, one Claude Code line appended every
# second for MINUTES minutes; reports its share of one core and its resident memory.
# Usage: bench/run-idle-bench.sh BUILD_DIR [MINUTES] [SIZE_MB]
set -euo pipefail
build=${1:-build/release}
minutes=${2:-10}
size=${3:-1024}
source "$(dirname "$0")/assistant-tree.sh"

serverdb=$(mktemp -d)
source "$(dirname "$0")/../scripts/start-local-server.sh" "$serverdb/db.sqlite3"
session=$CLAUDE_CONFIG_DIR/projects/idle-bench/session.jsonl
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
    kill "$server" 2>/dev/null || true
    rm -rf "$serverdb" "$(dirname "$session")"
}
trap cleanup EXIT

# A profile that syncs with the local server, and the month's events read once.
state=$home/.local/share/Burnboard
mkdir -p "$state" "$(dirname "$session")"
TZ=UTC HOME=$home DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent "$build/bench/refresh_bench" \
    "http://127.0.0.1:$port" "$state" >/dev/null
: >"$session"

HOME=$home QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
    "$build/src/burnboard" >/dev/null 2>&1 &
app=$!
sleep 20 # its first refresh
ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
start=$(date +%s.%N)
python3 - "$session" "$minutes" <<'PY'
import datetime, json, sys, time
path, minutes = sys.argv[1], float(sys.argv[2])
end = time.monotonic() + minutes * 60
n = 0
while time.monotonic() < end:
    n += 1
    now = datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="milliseconds").replace("+00:00", "Z")
    line = {"type": "assistant", "timestamp": now, "requestId": f"req_idle_{n}", "sessionId": "idle-bench",
            "message": {"id": f"msg_idle_{n}", "type": "message", "role": "assistant", "model": "model",
                        "content": [{"type": "text", "text": "x" * 200}],
                        "usage": {"input_tokens": 3, "output_tokens": 40, "cache_creation_input_tokens": 500,
                                  "cache_read_input_tokens": 20000}}}
    with open(path, "a") as f:
        f.write(json.dumps(line) + "\n")
    time.sleep(1)
PY
after=$(ticks)
elapsed=$(echo "$(date +%s.%N) - $start" | bc)
awk -v t=$((after - before)) -v hz="$hz" -v e="$elapsed" -v m="$minutes" \
    'BEGIN { printf "over %.0f minutes with a line every second: %.2f %% of one core (%.2f s of CPU)\n", m, 100 * t / hz / e, t / hz }'
grep -E 'VmHWM|VmRSS' "/proc/$app/status" | awk '{printf "%s %.0f MiB\n", $1, $2 / 1024}'
