#!/usr/bin/env bash
# Launch to main window shown, and idle memory after the first refresh, of the desktop app
# under Xvfb with a temporary HOME holding a profile (demo mode) and a local server.
# Usage: bench/run-startup-bench.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:-build/release}
runs=${2:-21}
home=$(mktemp -d)
trap 'kill ${server:-} 2>/dev/null || true; rm -rf "$home"' EXIT
source "$(dirname "$0")/../scripts/start-local-server.sh" "$home/server.sqlite3"
export HOME=$home XDG_RUNTIME_DIR=$home DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
unset XDG_DATA_HOME XDG_CONFIG_HOME
"$build/bench/startup_bench" prepare "http://127.0.0.1:$port"
xvfb-run -a -s "-screen 0 1280x900x24" python3 - "$build/bench/startup_bench" "$runs" <<'PY'
import statistics, subprocess, sys, time
bench, runs = sys.argv[1], int(sys.argv[2])
def shown_after(mode):
    start = time.monotonic()
    out = subprocess.run([bench, mode], capture_output=True, text=True, check=True).stdout
    return float(out.split("shown_at=")[1].split()[0]) - start
shown_after("shown"), shown_after("baseline")  # warm the caches
times = {"shown": [], "baseline": []}
for _ in range(runs):  # interleaved, so both see the same machine
    for mode in times:
        times[mode].append(shown_after(mode))
app, base = statistics.median(times["shown"]), statistics.median(times["baseline"])
print(f"launch to main window shown: median {app*1000:.0f} ms (min {min(times['shown'])*1000:.0f}, "
      f"max {max(times['shown'])*1000:.0f}, {runs} runs); empty Qt window {base*1000:.0f} ms; "
      f"ratio {app/base:.2f}")
rss = []
for _ in range(5):
    out = subprocess.run([bench, "idle"], capture_output=True, text=True, check=True).stdout
    rss.append(int(out.split("idle_rss_kib=")[1].split()[0]))
    status = out.split("status=")[1].strip()
print(f"idle RSS after the first refresh: median {statistics.median(rss)/1024:.1f} MiB "
      f"(min {min(rss)/1024:.1f}, max {max(rss)/1024:.1f}, 5 runs), status {status}")
PY
