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
echo "A full refresh (AppState::refreshAll) against a local burnboard-server, same tree,"
echo "alternating with the log check so both see the same machine:"
serverdb=$(mktemp -d)
source "$(dirname "$0")/../scripts/start-local-server.sh" "$serverdb/db.sqlite3"
HOME=$home DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent python3 - "$build" "$root" "http://127.0.0.1:$port" <<'PY'
import os, re, shutil, statistics, subprocess, sys, tempfile, time
build, root, backend = sys.argv[1:4]
checks, refreshes, gaps, peaks = [], [], [], []
for _ in range(7):
    start = time.monotonic()
    subprocess.run([f"{build}/src/burnboard", "--usage-fixture", root], check=True, capture_output=True)
    checks.append(time.monotonic() - start)
    state = tempfile.mkdtemp()
    out = subprocess.run(["/usr/bin/time", "-v", f"{build}/bench/refresh_bench", backend, state],
                         check=True, capture_output=True, text=True)
    shutil.rmtree(state)
    text = out.stdout + out.stderr
    print(" ".join(line.strip() for line in text.splitlines()
                   if re.search(r"events=|detect_ms|Maximum resident", line)))
    refreshes.append(int(re.search(r"elapsed_ms=(\d+)", text).group(1)) / 1000)
    gaps.append(int(re.search(r"gap_ms=(\d+)", text).group(1)))
    peaks.append(int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1)) / 1024)
c, r = statistics.median(checks), statistics.median(refreshes)
print(f"median refresh {r:.3f} s, check {c:.3f} s, ratio refresh/check {r/c:.2f}; "
      f"largest event-loop gap {max(gaps)} ms; peak RSS of the refresh {max(peaks):.0f} MiB")
PY
kill $server; rm -rf "$serverdb"
