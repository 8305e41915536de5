#!/usr/bin/env bash
# Installs the pinned assistants from the npm registry into a cache folder named after the
# pins, once; prints that folder.
# Usage: tests/assistants/install.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${BURNBOARD_ASSISTANTS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/burnboard/assistants}
key=$(sha256sum "$here/versions.json" | cut -c1-16)
folder=$cache/$key
if [ ! -f "$folder/.installed" ]; then
    rm -rf "$folder"
    mkdir -p "$folder"
    echo '{"name":"burnboard-assistants","private":true}' >"$folder/package.json"
    mapfile -t specs < <(node -e '
        const pins = require(process.argv[1]);
        for (const [name, version] of Object.entries(pins)) console.log(`${name}@${version}`);
    ' "$here/versions.json")
    npm install --prefix "$folder" --no-audit --no-fund --loglevel=error "${specs[@]}" >&2
    touch "$folder/.installed"
fi
echo "$folder"
