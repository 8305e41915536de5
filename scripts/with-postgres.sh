#!/usr/bin/env bash
# Runs a command beside a private PostgreSQL cluster made from Debian's packages: initdb in a
# temporary folder, reachable only through a socket in that folder, stopped and removed when
# the command ends. The command finds it in BURNBOARD_TEST_POSTGRES (a postgresql:// URI).
# initdb refuses root, so as root the cluster runs as nobody.
# Usage: scripts/with-postgres.sh [--durable] COMMAND...   (--durable keeps fsync on, for benchmarks)
set -euo pipefail
fsync=off
if [ "${1:-}" = --durable ]; then fsync=on; shift; fi
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
if [ -z "$bin" ]; then
    echo "with-postgres: no PostgreSQL server; run scripts/install-deps.sh" >&2
    exit 1
fi
work=$(mktemp -d /tmp/burnboard-pg.XXXXXX)
as=()
stop() {
    "${as[@]}" "$bin/pg_ctl" -D "$work/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap stop EXIT
if [ "$(id -u)" -eq 0 ]; then
    chown nobody:nogroup "$work"
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
"${as[@]}" "$bin/initdb" -D "$work/data" -U burnboard --auth=trust -E UTF8 --locale=C.UTF-8 >"$work/initdb.log" 2>&1 ||
    { cat "$work/initdb.log" >&2; exit 1; }
# No TCP: only whoever can enter the folder (its owner, or root) can connect.
"${as[@]}" "$bin/pg_ctl" -D "$work/data" -l "$work/server.log" -w -o \
    "-c listen_addresses='' -c unix_socket_directories=$work -c fsync=$fsync -c max_connections=400" start >/dev/null ||
    { cat "$work/server.log" >&2; exit 1; }
"$bin/createdb" -h "$work" -U burnboard burnboard
export BURNBOARD_TEST_POSTGRES="postgresql:///burnboard?host=$work&user=burnboard"
status=0
"$@" || status=$?
exit $status
