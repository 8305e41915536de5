#!/usr/bin/env bash
# Load on the leaderboard server over loopback, bounded in time: GET /leaderboard for
# 10,000 users with 10 friends each against GET /healthz on the same server, the server's
# peak memory, then kill -9 under write load and a check that no acknowledged write is lost.
# Usage: bench/run-server-bench.sh BUILD_DIR
set -euo pipefail
build=${1:-build/release}
users=${BENCH_USERS:-10000}
work=$(mktemp -d)
server=
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/bench/seed_server" "$work/db.sqlite3" "$users" > "$work/ids.txt"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
start_server() {
    # Load comes from one address: no per-address limits here.
    "$build/server/burnboard-server" --listen "127.0.0.1:$port" --db "$work/db.sqlite3" \
        --accounts-per-hour 0 --requests-per-hour 0 2>/dev/null &
    server=$!
    for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/healthz" >/dev/null && return; sleep 0.1; done
    echo "server did not start" >&2
    exit 1
}
start_server

# Each request asks for a random user's board.
{
    echo 'ids = {}'
    while read -r id; do echo "ids[#ids+1] = \"$id\""; done < "$work/ids.txt"
    echo 'timeframes = {"Today", "Week", "Month"}'
    echo 'request = function()'
    echo '  local path = "/leaderboard/" .. ids[math.random(#ids)] .. "?timeframe=" .. timeframes[math.random(3)]'
    echo '  return wrk.format("GET", path)'
    echo 'end'
} > "$work/leaderboard.lua"

run() { wrk -t2 -c16 -d10s --latency "$@" 2>&1; }
echo "GET /healthz:"
health=$(run "http://127.0.0.1:$port/healthz")
echo "$health" | grep -E 'Requests/sec|99%|Non-2xx'
echo "GET /leaderboard/{id}:"
board=$(run -s "$work/leaderboard.lua" "http://127.0.0.1:$port")
echo "$board" | grep -E 'Requests/sec|99%|Non-2xx'
h=$(echo "$health" | awk '/Requests\/sec/ {print $2}')
b=$(echo "$board" | awk '/Requests\/sec/ {print $2}')
python3 -c "print(f'leaderboard/healthz requests per second: {float($b)/float($h):.2f}')"
echo "peak RSS of the server: $(awk '/VmHWM/ {printf "%.1f MiB", $2/1024}' /proc/$server/status)"

# kill -9 while uploads run: one writer notes each acknowledged total, wrk adds load beside it.
id=$(head -1 "$work/ids.txt")
cat > "$work/writer.py" <<PY
import http.client, json, sys, datetime
start = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
n = 0
while True:
    n += 1
    body = json.dumps({"userId": "$id", "handle": "user0", "aggregates": [
        {"app": "Codex", "timeframe": "Month", "periodStart": start, "tokens": n}]})
    try:
        c = http.client.HTTPConnection("127.0.0.1", $port, timeout=5)
        c.request("POST", "/usage", body, {"Content-Type": "application/json"})
        if c.getresponse().status != 200:
            break
    except Exception:
        break
    print(n, flush=True)
PY
{
    echo 'ids = {}'
    while read -r other; do echo "ids[#ids+1] = \"$other\""; done < <(tail -n +2 "$work/ids.txt" | head -1000)
    echo 'request = function()'
    echo '  local body = string.format([[{"userId":"%s","handle":"u","aggregates":[{"app":"Cursor","timeframe":"Today","periodStart":"%s","tokens":%d}]}]], ids[math.random(#ids)], os.date("!%Y-%m-%dT%H:%M:%SZ"), math.random(1000000))'
    echo '  return wrk.format("POST", "/usage", {["Content-Type"]="application/json"}, body)'
    echo 'end'
} > "$work/upload.lua"
python3 "$work/writer.py" > "$work/acked.txt" &
writer=$!
wrk -t1 -c8 -d3s -s "$work/upload.lua" "http://127.0.0.1:$port" > "$work/upload.txt" 2>&1 &
sleep 2
kill -9 "$server"
wait "$server" 2>/dev/null || true
wait "$writer" || true
wait || true
acked=$(tail -1 "$work/acked.txt")
start_server
stored=$(curl -sf "http://127.0.0.1:$port/leaderboard/$id?timeframe=Month" |
    python3 -c 'import json,sys; print(next(r for r in json.load(sys.stdin) if r["isCurrentUser"])["breakdown"].get("Codex", 0))')
echo "kill -9 under write load: last acknowledged upload $acked, stored $stored, uploads/s beside it $(awk '/Requests\/sec/ {print $2}' "$work/upload.txt")"
if [ "$stored" -lt "$acked" ]; then
    echo "LOST an acknowledged write" >&2
    exit 1
fi
