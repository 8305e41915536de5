#!/usr/bin/env bash
# The app in real panels under Xvfb, as a user sees it: an XEmbed tray (trayer) and a panel
# that hosts StatusNotifierItems (xfce4-panel's status tray, which shows the icon only).
# Then a friend request as it arrives: the notification (dunst) and the count on the icon.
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

# A friend request from wren to quill on a local server, waiting when the app starts.
serverdb=$(mktemp -d)
source "$root/scripts/start-local-server.sh" "$serverdb/db.sqlite3"
trap 'kill $server 2>/dev/null || true; rm -rf "$home" "$serverdb"' EXIT
quill=0A7E3F00-1111-4222-8333-444455556666
wren=1B7E3F00-1111-4222-8333-444455556666
curl -sf "http://127.0.0.1:$port/users" -d "{\"userId\":\"$quill\",\"handle\":\"quill\",\"inviteCode\":\"QQQQQQQQ\"}" >/dev/null
curl -sf "http://127.0.0.1:$port/users" -d "{\"userId\":\"$wren\",\"handle\":\"wren\",\"inviteCode\":\"WWWWWWWW\"}" >/dev/null
curl -sf "http://127.0.0.1:$port/friends/request" -d "{\"fromUserId\":\"$wren\",\"handleOrInviteCode\":\"quill\"}" >/dev/null
mkdir -p "$home/request/run" "$home/request/.config/dunst"
chmod 700 "$home/request/run"
printf '[global]\n    origin = top-right\n    offset = 12x40\n    font = DejaVu Sans 10\n' > "$home/request/.config/dunst/dunstrc"
env -i PATH="$PATH" HOME="$home/request" XDG_RUNTIME_DIR="$home/request/run" XDG_CONFIG_HOME="$home/request/.config" LANG=C.UTF-8 \
    TRAY_BACKEND="http://127.0.0.1:$port" TRAY_USER_ID="$quill" TRAY_WIDTH=520 \
    xvfb-run -a -s "-screen 0 1024x640x24 -dpi 96" dbus-run-session -- bash -c "
        trayer --edge top --align right --widthtype request --height 26 --SetDockType true \
               --transparent true --alpha 0 --tint 0x2b2b2b --padding 6 &
        dunst >/dev/null 2>&1 &
        sleep 1
        '$build/tools/tray_screenshot' '$build/src/burnboard' '$out/friend-request.png' 8 160
    "
