#!/usr/bin/env bash
# Serves a join page from a local leaderboard server with one user and photographs it in
# headless Chromium: docs/screenshots/join-page.png.
# Usage: scripts/join-page-screenshot.sh BUILD_DIR
set -euo pipefail
build=${1:-build/release}
root=$(cd "$(dirname "$0")/.." && pwd)
home=$(mktemp -d)
trap 'kill ${server:-} 2>/dev/null || true; rm -rf "$home"' EXIT
# The address friends use, as it would stand behind the TLS proxy.
server_flags=--public-url=https://board.example.org/api
source "$root/scripts/start-local-server.sh" "$home/server.sqlite3"
curl -sf -H 'Content-Type: application/json' "http://127.0.0.1:$port/users" \
    -d '{"userId":"6F9619FF-8B86-D011-B42D-00C04FC964FF","handle":"quill","inviteCode":"QJ7KX2MP"}' >/dev/null
args=(--headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$home/chromium"
      --window-size=720,620 --screenshot="$root/docs/screenshots/join-page.png")
HOME="$home" chromium "${args[@]}" "http://127.0.0.1:$port/join/QJ7KX2MP" 2>/dev/null
echo "docs/screenshots/join-page.png"
