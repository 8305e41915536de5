# Sourced by the benchmark and screenshot scripts: starts burnboard-server from $build on a
# free loopback port with its database in $1 (and any $server_flags), waits until it answers,
# and sets $port and $server (its process id).
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$build/server/burnboard-server" --listen "127.0.0.1:$port" --db "$1" ${server_flags:-} 2>/dev/null &
server=$!
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/healthz" >/dev/null && break; sleep 0.1; done
