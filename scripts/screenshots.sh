#!/usr/bin/env bash
# Runs the app under Xvfb with a temporary HOME and a local leaderboard server, in demo
# mode, and writes the pictures of docs/screenshots.
# Usage: [SHOTS_OUT=FOLDER] [SHOTS_LANG=de_DE.UTF-8] scripts/screenshots.sh BUILD_DIR
# (SHOTS_LANG: the pictures in another language, into SHOTS_OUT.)
set -euo pipefail
build=${1:-build/release}
root=$(cd "$(dirname "$0")/.." && pwd)
out=${SHOTS_OUT:-$root/docs/screenshots}
home=$(mktemp -d)
trap 'kill ${server:-} 2>/dev/null || true; rm -rf "$home"' EXIT
source "$root/scripts/start-local-server.sh" "$home/server.sqlite3"
mkdir -p "$out"
# No keyring in this session: the Cursor key stays unconnected, as on a first start.
env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$home" LANG=${SHOTS_LANG:-en_US.UTF-8} LC_ALL=${SHOTS_LANG:-C.UTF-8} \
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
    xvfb-run -a -s "-screen 0 1280x900x24 -dpi 96" \
    "$build/tools/burnboard_screenshots" "$out" "http://127.0.0.1:$port"
