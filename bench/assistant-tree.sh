# Sourced by the benchmark scripts with $build and $size set: makes (once a day) the generated
# tree of every local assistant's logs and a home whose assistants' folders are the generated
# ones; sets $data, $root, $home and $results, and exports the variables that name the rest.
data=bench/data
# Dated by the generation day, so the current month always holds sessions.
day=$(date -u +%Y%m%d)
root=$data/assistant-tree-$size-$day
home=$data/assistant-home-$size
results=$data/results-$size
mkdir -p "$data" "$results"

if [ ! -f "$root/.complete" ]; then
    rm -rf "$data"/assistant-tree-"$size"-*
    "$build/generate_assistant_logs" "$root" "$size" 7 "$(date -u +%Y-%m-%dT%H:%M:%SZ)" >"$root.totals"
    head -1 "$root.totals"
    touch "$root/.complete"
fi
rm -rf "$home"
mkdir -p "$home/.config"
ln -sfn "$(realpath "$root/claude")" "$home/.claude"
ln -sfn "$(realpath "$root/claude-xdg")" "$home/.config/claude"
ln -sfn "$(realpath "$root/codex")" "$home/.codex"
ln -sfn "$(realpath "$root/gemini")" "$home/.gemini"
ln -sfn "$(realpath "$root/copilot")" "$home/.copilot"
mkdir -p "$home/.local/share"
ln -sfn "$(realpath "$root/opencode")" "$home/.local/share/opencode"
ln -sfn "$(realpath "$root/kilo")" "$home/.local/share/kilo"
ln -sfn "$(realpath "$root/amp")" "$home/.local/share/amp"
ln -sfn "$(realpath "$root/qwen")" "$home/.qwen"
ln -sfn "$(realpath "$root/kimi")" "$home/.kimi"
ln -sfn "$(realpath "$root/vscode/Code")" "$home/.config/Code"
ln -sfn "$(realpath "$root/vscode/VSCodium")" "$home/.config/VSCodium"
ln -sfn "$(realpath "$root/factory")" "$home/.factory"
ln -sfn "$(realpath "$root/zed")" "$home/.local/share/zed"
ln -sfn "$(realpath "$root/pi")" "$home/.pi"
export CLAUDE_CONFIG_DIR=$(realpath "$root/claude-env") CODEX_HOME=$(realpath "$root/codex-env")
export COPILOT_HOME=$(realpath "$root/copilot-env") XDG_DATA_HOME=$(realpath "$home")/.local/share
export QWEN_HOME=$(realpath "$root/qwen-env") KIMI_SHARE_DIR=$(realpath "$root/kimi-env")
export CLINE_DATA_DIR=$(realpath "$root/cline-data") GOOSE_PATH_ROOT=$(realpath "$root/goose-root")
export PI_CODING_AGENT_SESSION_DIR=$(realpath "$root/pi-env/sessions")
unset GEMINI_CLI_HOME OPENCODE_DB KILO_DB QWEN_RUNTIME_DIR XDG_CONFIG_HOME VSCODE_PORTABLE CLINE_DIR PI_CODING_AGENT_DIR
