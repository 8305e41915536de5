#!/usr/bin/env bash
# Whole-process timings on one generated tree of realistic Claude Code and Codex logs: the
# log check against the parse_many floor, the Claude Code adapter against the check, and a
# full refresh against the check, with the refresh's month totals against the true ones.
# Usage: bench/run-bench.sh BUILD_DIR SIZE_MB
set -euo pipefail
build=${1:-build/release}
size=${2:-1024}
source "$(dirname "$0")/assistant-tree.sh"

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
# Then the refreshes that run by themselves, with nothing changed and after one session file
# grew by 100 KB (restored after each run).
grow=$(find "$root/claude/projects" -name '*.jsonl' -size +500k -print -quit)
TZ=UTC HOME=$home DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent python3 - "$build" "$root" "http://127.0.0.1:$port" "$grow" <<'PY'
import collections, datetime, os, re, shutil, statistics, subprocess, sys, tempfile, time
build, root, backend, grow = sys.argv[1:5]
kept = open(grow, "rb").read()
automatic = {"unchanged": [], "unchanged_walk": [], "grown": []}
fulls = []
now = datetime.datetime.now(datetime.timezone.utc)
month = int(datetime.datetime(now.year, now.month, 1, tzinfo=datetime.timezone.utc).timestamp() * 1000)
truth = collections.defaultdict(int)
for line in open(f"{root}/truth.tsv"):
    app, ms, tokens = line.split("\t")
    if int(ms) >= month:
        truth[app] += int(tokens)
checks, refreshes, gaps, peaks = [], [], [], []
for _ in range(7):
    start = time.monotonic()
    subprocess.run([f"{build}/src/burnboard", "--usage-fixture", root], check=True, capture_output=True)
    checks.append(time.monotonic() - start)
    state = tempfile.mkdtemp()
    stat = os.stat(grow)
    try:
        out = subprocess.run(["/usr/bin/time", "-v", f"{build}/bench/refresh_bench", backend, state, grow],
                             check=True, capture_output=True, text=True)
    finally:
        open(grow, "wb").write(kept)
        os.utime(grow, ns=(stat.st_atime_ns, stat.st_mtime_ns))
    shutil.rmtree(state)
    text = out.stdout + out.stderr
    print(" ".join(line.strip() for line in text.splitlines()
                   if re.search(r"events=|detect_ms|Maximum resident", line)))
    found = {m.group(1): int(m.group(2)) for m in re.finditer(r"(\w+)_month=(\d+)", text)}
    for app, true_total in truth.items():
        print(f"  {app}: month total {found.get(app)} / true {true_total} = {found.get(app, 0) / max(true_total, 1):.4f}")
    refreshes.append(int(re.search(r"elapsed_ms=(\d+)", text).group(1)) / 1000)
    gaps.append(int(re.search(r"gap_ms=(\d+)", text).group(1)))
    peaks.append(int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1)) / 1024)
    fulls.append(int(re.search(r"full_ms=(\d+)", text).group(1)))
    for kind in automatic:
        automatic[kind].append(int(re.search(rf"auto_{kind}_ms=(\d+)", text).group(1)))
c, r = statistics.median(checks), statistics.median(refreshes)
print(f"median refresh {r:.3f} s, check {c:.3f} s, ratio refresh/check {r/c:.2f}; "
      f"largest event-loop gap {max(gaps)} ms; peak RSS of the refresh {max(peaks):.0f} MiB")
f = statistics.median(fulls)
print(f"refreshes by themselves against a full refresh (median {f:.0f} ms, each until its state save is on disk):")
for kind, label in (("unchanged", "nothing changed, as the log watcher reports it"),
                    ("unchanged_walk", "nothing changed, every file looked at"),
                    ("grown", "one session file grew by 100 KB")):
    a = statistics.median(automatic[kind])
    print(f"  {label}: median {a:.0f} ms, ratio {a / f:.3f}")
PY
kill $server; rm -rf "$serverdb"
