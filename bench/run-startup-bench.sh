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
def shown_after():
    start = time.monotonic()
    out = subprocess.run([bench, "shown"], capture_output=True, text=True, check=True).stdout
    return float(out.split("shown_at=")[1].split()[0]) - start
shown_after()  # warm the caches
times = [shown_after() for _ in range(runs)]
print(f"launch to main window shown: median {statistics.median(times)*1000:.0f} ms "
      f"(min {min(times)*1000:.0f}, max {max(times)*1000:.0f}, {runs} runs)")
rss = []
for _ in range(5):
    out = subprocess.run([bench, "idle"], capture_output=True, text=True, check=True).stdout
    rss.append(int(out.split("idle_rss_kib=")[1].split()[0]))
    status = out.split("status=")[1].strip()
print(f"idle RSS after the first refresh: median {statistics.median(rss)/1024:.1f} MiB "
      f"(min {min(rss)/1024:.1f}, max {max(rss)/1024:.1f}, 5 runs), status {status}")
PY
