#!/usr/bin/env bash
# The app in real panels under Xvfb, as a user sees it: an XEmbed tray (trayer) and a panel
# that hosts StatusNotifierItems (xfce4-panel's status tray, which shows the icon only).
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
# xfce4-panel with one panel: a spacer and the status tray.
mkdir -p "$home/sni/.config/xfce4/xfconf/xfce-perchannel-xml" "$home/sni/run"
chmod 700 "$home/sni/run"
cp "$root/scripts/xfce4-panel.xml" "$home/sni/.config/xfce4/xfconf/xfce-perchannel-xml/"
env -i PATH="$PATH" HOME="$home/sni" XDG_RUNTIME_DIR="$home/sni/run" XDG_CONFIG_HOME="$home/sni/.config" LANG=C.UTF-8 \
    xvfb-run -a -s "-screen 0 1024x640x24 -dpi 96" dbus-run-session -- bash -c "
        xfce4-panel --disable-wm-check >/dev/null 2>&1 &
        sleep 3
        '$build/tools/tray_screenshot' '$build/src/burnboard' '$out/tray-statusnotifier.png' 8 30
    "
