#!/usr/bin/env bash
# Two builds' full refreshes (refresh_bench) on one generated tree, taking turns so that both
# see the same machine: each one's median, their ratio, and whether their month totals agree.
# For a change that must not slow the refresh: the build before it as A, after it as B.
# Usage: bench/run-ab-refresh.sh BUILD_A BUILD_B [SIZE_MB] [RUNS]
set -euo pipefail
a=$1
b=$2
size=${3:-256}
runs=${4:-7}
build=$b
source "$(dirname "$0")/assistant-tree.sh"
find "$root" -type f -exec cat {} + >/dev/null

serverdb=$(mktemp -d)
build=$a
source "$(dirname "$0")/../scripts/start-local-server.sh" "$serverdb/db.sqlite3"
TZ=UTC HOME=$home DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent python3 - "$a" "$b" "$runs" "http://127.0.0.1:$port" <<'PY'
import re, shutil, statistics, subprocess, sys, tempfile
a, b, runs, backend = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
times = {a: [], b: []}
totals = {}
for _ in range(runs):
    for build in (a, b):
        state = tempfile.mkdtemp()
        out = subprocess.run([f"{build}/bench/refresh_bench", backend, state], check=True, capture_output=True,
                             text=True).stdout
        shutil.rmtree(state)
        times[build].append(int(re.search(r"elapsed_ms=(\d+)", out).group(1)))
        totals[build] = {m.group(1): int(m.group(2)) for m in re.finditer(r"(\w+)_month=(\d+)", out)}
ma, mb = statistics.median(times[a]), statistics.median(times[b])
print(f"full refresh, median of {runs}: A {ma:.0f} ms, B {mb:.0f} ms, ratio B/A {mb / ma:.3f}")
common = set(totals[a]) & set(totals[b])
differ = sorted(app for app in common if totals[a][app] != totals[b][app])
print("month totals of the assistants both read: " + ("equal" if not differ else "differ for " + ", ".join(differ)))
for app in sorted(set(totals[b]) - set(totals[a])):
    print(f"  read by B only: {app} {totals[b][app]}")
PY
kill $server
rm -rf "$serverdb"
