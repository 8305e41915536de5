#!/usr/bin/env bash
# Load on the leaderboard server over loopback, bounded in time: GET /leaderboard for
# 1,000 users with 10 friends each against GET /healthz on the same server.
# Usage: bench/run-server-bench.sh BUILD_DIR
set -euo pipefail
build=${1:-build/release}
work=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/bench/seed_server" "$work/db.sqlite3" 1000 > "$work/ids.txt"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$build/server/burnboard-server" --listen "127.0.0.1:$port" --db "$work/db.sqlite3" 2>/dev/null &
server=$!
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/healthz" >/dev/null && break; sleep 0.1; done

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
