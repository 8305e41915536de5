#!/usr/bin/env bash
# The app in a real XEmbed tray (trayer on a dark panel) under Xvfb, as a user sees it.
# Usage: scripts/tray-screenshots.sh BUILD_DIR
set -euo pipefail
build=${1:-build/release}
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/docs/screenshots
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$out" "$home/run"
env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$home/run" LANG=C.UTF-8 \
    xvfb-run -a -s "-screen 0 1024x640x24 -dpi 96" dbus-run-session -- bash -c "
        trayer --edge top --align right --widthtype request --height 26 --SetDockType true \
               --transparent true --alpha 0 --tint 0x2b2b2b --padding 6 &
        sleep 1
        '$build/tools/tray_screenshot' '$build/src/burnboard' '$out/tray-xembed.png' 8 30
    "
