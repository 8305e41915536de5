#!/usr/bin/env bash
# Whole-process timings of the log check against the parse_many floor, on one generated tree.
# Usage: bench/run-bench.sh BUILD_DIR SIZE_MB
set -euo pipefail
build=${1:-build/release}
size=${2:-1024}
data=bench/data
root=$data/tree-$size
home=$data/home-$size
results=$data/results-$size
mkdir -p "$data" "$results"

if [ ! -f "$root/.complete" ]; then
    rm -rf "$root"
    "$build/bench/generate_logs" "$root" "$size" | tee "$root.totals"
    touch "$root/.complete"
fi
# A home whose assistants' folders are the generated ones.
mkdir -p "$home"
ln -sfn "$(realpath "$root/claude")" "$home/.claude"
ln -sfn "$(realpath "$root/codex")" "$home/.codex"

# Warm the page cache.
find "$root" -type f -exec cat {} + >/dev/null

check="$build/src/burnboard --usage-fixture $root"
baseline="$build/bench/baseline_parse_many $root"
hyperfine --warmup 2 --runs 15 --export-json "$results/check-vs-baseline.json" \
    -n baseline "$baseline" -n check "$check"

python3 - "$results/check-vs-baseline.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
b, c = r["baseline"]["median"], r["check"]["median"]
print(f"median baseline {b:.3f} s, check {c:.3f} s, ratio check/baseline {c/b:.2f}")
PY

for i in 1 2 3; do
    /usr/bin/time -v $check 2>&1 >/dev/null | awk '/Maximum resident/ {print "peak RSS of the check: " $6/1024 " MiB"}'
done

echo
echo "Claude Code adapter fetch against the log check of the same folder:"
projects="$root/claude/projects"
HOME=$home hyperfine --warmup 2 --runs 15 --export-json "$results/adapter-vs-check.json" \
    -n check "$build/src/burnboard --usage-fixture $projects" \
    -n adapter "$build/bench/adapter_fetch_bench"
python3 - "$results/adapter-vs-check.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
c, a = r["check"]["median"], r["adapter"]["median"]
print(f"median check {c:.3f} s, adapter {a:.3f} s, ratio adapter/check {a/c:.2f}")
PY
for i in 1 2 3 4 5; do HOME=$home "$build/bench/adapter_fetch_bench"; done

echo
echo "A full refresh (AppState::refreshAll) against a local burnboard-server, same tree:"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
serverdb=$(mktemp -d)
"$build/server/burnboard-server" --listen "127.0.0.1:$port" --db "$serverdb/db.sqlite3" 2>/dev/null &
server=$!
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/healthz" >/dev/null && break; sleep 0.1; done
for i in 1 2 3 4 5; do
    state=$(mktemp -d)
    HOME=$home DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent /usr/bin/time -v \
        "$build/bench/refresh_bench" "http://127.0.0.1:$port" "$state" 2>&1 |
        grep -E 'events=|detect_ms|Maximum resident' | tr '\n' ' '
    echo
    rm -rf "$state"
done
kill $server; rm -rf "$serverdb"
