#!/usr/bin/env bash
# Moves every pinned assistant to the newest version the registry has (keeping the old pin of
# one whose newest does not install here), then runs the harness on them.
# Usage: tests/assistants/update-versions.sh BURNBOARD_BINARY
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mapfile -t names < <(node -e 'for (const n of Object.keys(require(process.argv[1]))) console.log(n)' "$here/versions.json")
for name in "${names[@]}"; do
    newest=$(npm view "$name" version)
    old=$(node -e 'console.log(require(process.argv[1])[process.argv[2]])' "$here/versions.json" "$name")
    [ "$newest" = "$old" ] && continue
    # Native binaries come as optional packages, which a registry may not have for every
    # version yet: only a version whose install works here is pinned.
    rm -rf "$scratch/try" && mkdir -p "$scratch/try"
    echo '{"private":true}' >"$scratch/try/package.json"
    if npm install --prefix "$scratch/try" --no-audit --no-fund --loglevel=error "$name@$newest" >/dev/null 2>&1; then
        node -e '
            const fs = require("fs"), [file, name, version] = process.argv.slice(1);
            const pins = JSON.parse(fs.readFileSync(file, "utf8"));
            pins[name] = version;
            fs.writeFileSync(file, JSON.stringify(pins, null, 2) + "\n");
        ' "$here/versions.json" "$name" "$newest"
        echo "$name: $old -> $newest"
    else
        echo "$name: $newest does not install here; kept $old"
    fi
done
exec "$here/test-assistants.sh" "$@"
