#!/usr/bin/env bash
# Load on the leaderboard server over loopback, bounded in time: GET /leaderboard for
# 10,000 users with 10 friends each, on SQLite (also asked again with the tag of the board the
# client holds, answered 304), on PostgreSQL with one server and with two
# servers sharing the database, against GET /healthz on the same server; the server's peak
# memory; then kill -9 under write load and a check that no acknowledged write is lost.
# PostgreSQL is a private cluster with durable commits (scripts/with-postgres.sh --durable).
# Usage: bench/run-server-bench.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# A cluster of its own, durable, whatever the environment names.
if [ -z "${BURNBOARD_BENCH_CLUSTER:-}" ]; then
    BURNBOARD_BENCH_CLUSTER=1 exec "$root/scripts/with-postgres.sh" --durable "$0" "$@"
fi
build=${1:-build/release}
users=${BENCH_USERS:-10000}
work=$(mktemp -d)
server=
servers=()
trap 'kill ${servers[*]} 2>/dev/null || true; rm -rf "$work"' EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
# start_server PORT DB: sets $server.
start_server() {
    # Load comes from one address: no per-address limits here.
    "$build/server/burnboard-server" --listen "127.0.0.1:$1" --db "$2" \
        --accounts-per-hour 0 --requests-per-hour 0 2>/dev/null &
    server=$!
    servers+=("$server")
    for _ in $(seq 100); do curl -sf "http://127.0.0.1:$1/healthz" >/dev/null && return; sleep 0.1; done
    echo "server did not start" >&2
    exit 1
}

pg="$BURNBOARD_TEST_POSTGRES"
"$build/bench/seed_server" "$work/db.sqlite3" "$users" > "$work/ids.txt"
"$build/bench/seed_server" "$pg" "$users" > "$work/pg-ids.txt"

# Each request asks for a random user's board.
board_script() {
    {
        echo 'ids = {}'
        while read -r id; do echo "ids[#ids+1] = \"$id\""; done < "$1"
        echo 'timeframes = {"Today", "Week", "Month"}'
        echo 'request = function()'
        echo '  local path = "/leaderboard/" .. ids[math.random(#ids)] .. "?timeframe=" .. timeframes[math.random(3)]'
        echo '  return wrk.format("GET", path)'
        echo 'end'
    } > "$2"
}
board_script "$work/ids.txt" "$work/leaderboard.lua"
board_script "$work/pg-ids.txt" "$work/pg-leaderboard.lua"

# 16 connections for 10 s in all, split over the given ports; prints "req/s p99-ms errors".
load() {
    local script=$1
    shift
    local per=$((16 / $#)) n=0 pids=()
    for port in "$@"; do
        wrk -t1 -c"$per" -d10s --latency -s "$script" "http://127.0.0.1:$port" > "$work/wrk.$n" 2>&1 &
        pids+=($!)
        n=$((n + 1))
    done
    wait "${pids[@]}"
    python3 - "$work" "$n" <<'PY'
import re, sys
rps = 0.0; p99 = 0.0; errors = 0
for i in range(int(sys.argv[2])):
    text = open(f"{sys.argv[1]}/wrk.{i}").read()
    rps += float(re.search(r"Requests/sec:\s+([\d.]+)", text).group(1))
    v, unit = re.search(r"99%\s+([\d.]+)(us|ms|s)", text).groups()
    p99 = max(p99, float(v) * {"us": 0.001, "ms": 1, "s": 1000}[unit])
    m = re.search(r"Non-2xx or 3xx responses: (\d+)", text)
    errors += int(m.group(1)) if m else 0
print(f"{rps:.0f} {p99:.2f} {errors}")
PY
}

port=$(free_port)
start_server "$port" "$work/db.sqlite3"
sqlite_server=$server
echo "GET /healthz:"
wrk -t2 -c16 -d10s --latency "http://127.0.0.1:$port/healthz" > "$work/health.txt" 2>&1
grep -E 'Requests/sec|99%' "$work/health.txt"
h=$(awk '/Requests\/sec/ {print $2}' "$work/health.txt")
read -r sq_rps sq_p99 sq_err < <(load "$work/leaderboard.lua" "$port")
echo "peak RSS of the SQLite server: $(awk '/VmHWM/ {printf "%.1f MiB", $2/1024}' /proc/$sqlite_server/status)"

# What an open window costs the server every 30 s: the same board asked for with its tag.
{
    echo 'boards = {}'
    head -1000 "$work/ids.txt" | while read -r id; do
        path="/leaderboard/$id?timeframe=Today"
        tag=$(curl -sfI "http://127.0.0.1:$port$path" | tr -d '\r' | awk 'tolower($1) == "etag:" {print $2}')
        echo "boards[#boards+1] = {\"$path\", '$tag'}"
    done
    echo 'request = function()'
    echo '  local b = boards[math.random(#boards)]'
    echo '  return wrk.format("GET", b[1], {["If-None-Match"] = b[2]})'
    echo 'end'
} > "$work/not-modified.lua"
probe_path="/leaderboard/$(head -1 "$work/ids.txt")?timeframe=Today"
probe_tag=$(curl -sfI "http://127.0.0.1:$port$probe_path" | tr -d '\r' | awk 'tolower($1) == "etag:" {print $2}')
curl -s -o /dev/null -w '%{http_code}' -H "If-None-Match: $probe_tag" "http://127.0.0.1:$port$probe_path" > "$work/probe.txt"
read -r nm_rps nm_p99 nm_err < <(load "$work/not-modified.lua" "$port")

pg_port1=$(free_port)
start_server "$pg_port1" "$pg"
read -r pg1_rps pg1_p99 pg1_err < <(load "$work/pg-leaderboard.lua" "$pg_port1")
pg_port2=$(free_port)
start_server "$pg_port2" "$pg"
read -r pg2_rps pg2_p99 pg2_err < <(load "$work/pg-leaderboard.lua" "$pg_port1" "$pg_port2")
kill "${servers[@]:1}" 2>/dev/null || true
server=$sqlite_server

echo "GET /leaderboard/{id}, 16 connections, 10 s each (req/s, p99, non-2xx):"
printf '  %-24s %8s req/s  p99 %7s ms  %s errors\n' \
    "SQLite" "$sq_rps" "$sq_p99" "$sq_err" \
    "PostgreSQL, 1 server" "$pg1_rps" "$pg1_p99" "$pg1_err" \
    "PostgreSQL, 2 servers" "$pg2_rps" "$pg2_p99" "$pg2_err"
printf '  %-24s %8s req/s  p99 %7s ms  (a board unchanged since the client fetched it: %s)\n' \
    "SQLite, 304" "$nm_rps" "$nm_p99" "HTTP $(cat "$work/probe.txt")"
python3 -c "print(f'leaderboard/healthz requests per second (SQLite): {$sq_rps/float($h):.2f}'); print(f'304 answers/healthz requests per second (SQLite): {$nm_rps/float($h):.2f}'); print(f'PostgreSQL/SQLite requests per second: 1 server {$pg1_rps/$sq_rps:.2f}, 2 servers {$pg2_rps/$sq_rps:.2f}')"
if [ "$sq_err" != 0 ] || [ "$nm_err" != 0 ] || [ "$pg1_err" != 0 ] || [ "$pg2_err" != 0 ] || [ "$(cat "$work/probe.txt")" != 304 ]; then
    echo "leaderboard requests failed" >&2
    exit 1
fi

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
start_server "$port" "$work/db.sqlite3"
stored=$(curl -sf "http://127.0.0.1:$port/leaderboard/$id?timeframe=Month" |
    python3 -c 'import json,sys; print(next(r for r in json.load(sys.stdin) if r["isCurrentUser"])["breakdown"].get("Codex", 0))')
echo "kill -9 under write load: last acknowledged upload $acked, stored $stored, uploads/s beside it $(awk '/Requests\/sec/ {print $2}' "$work/upload.txt")"
if [ "$stored" -lt "$acked" ]; then
    echo "LOST an acknowledged write" >&2
    exit 1
fi
