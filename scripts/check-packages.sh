#!/usr/bin/env bash
# Builds the Debian packages, installs them on this machine with apt (as root, as CI runs),
# runs what they installed (the log check on a fixture, the server against a temporary state
# folder until /healthz answers, then SIGTERM and exit 0), and purges them again: nothing
# they installed may be left behind.
set -euo pipefail
cd "$(dirname "$0")/.."
make package
app=$(ls build/package/burnboard_*.deb)
server=$(ls build/package/burnboard-server_*.deb)
files=$(mktemp)
{ dpkg-deb -c "$app"; dpkg-deb -c "$server"; } | awk '$1 !~ /^d/ {sub(/^\./, "", $6); print $6}' >"$files"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "./$app" "./$server" >/dev/null

# The unit as installed: clean, and how exposed the service is.
systemd-analyze verify /usr/lib/systemd/system/burnboard-server.service
systemd-analyze security --offline=true /usr/lib/systemd/system/burnboard-server.service | tail -1

# The desktop entry and the software-centre data, as installed.
desktop-file-validate /usr/share/applications/org.burnboard.burnboard.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.burnboard.burnboard.metainfo.xml

/usr/bin/burnboard --usage-fixture tests/fixtures/tree --expected-total 1350
state=$(mktemp -d)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
/usr/bin/burnboard-server --listen "127.0.0.1:$port" --db "$state/leaderboard.sqlite3" &
pid=$!
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/healthz" >/dev/null && break; sleep 0.1; done
curl -sf "http://127.0.0.1:$port/healthz"
echo
kill -TERM "$pid"
wait "$pid" # exits with 0 on SIGTERM
rm -rf "$state"
/usr/bin/burnboard-server --version

apt-get purge -y -qq burnboard burnboard-server >/dev/null
left=$(while read -r f; do [ -e "$f" ] && echo "$f"; done <"$files" || true)
rm -f "$files"
if [ -n "$left" ]; then
    echo "left behind after purging the packages:" >&2
    echo "$left" >&2
    exit 1
fi
echo "packages: installed, ran and purged without leftovers"
