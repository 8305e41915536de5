#!/usr/bin/env bash
# Runs a command with a real Secret Service: a private D-Bus session, a fresh HOME and a
# GNOME Keyring daemon whose login keyring is created and unlocked without any prompt.
# Usage: scripts/run-with-keyring.sh COMMAND [ARGS...]
set -euo pipefail

if [ -z "${BURNBOARD_KEYRING_SESSION:-}" ]; then
    export BURNBOARD_KEYRING_SESSION=1
    exec dbus-run-session -- "$0" "$@"
fi

home=$(mktemp -d)
export HOME=$home
export XDG_RUNTIME_DIR=$home/run XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
(printf 'burnboard-test' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1) &
daemon=$!
cleanup() {
    kill "$daemon" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT

for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
        break
    fi
    sleep 0.1
done

# A prompt to unlock the keyring has no display to show on: it is dismissed at once rather
# than waiting for an answer nobody can give.
dbus-update-activation-environment DISPLAY= WAYLAND_DISPLAY= 2>/dev/null || true

status=0
"$@" || status=$?
exit $status
