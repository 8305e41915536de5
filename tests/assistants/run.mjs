// Runs the real assistants, as pinned in versions.json, against our loopback model server and
// checks that Burnboard counts exactly the billed usage of the responses each wrote to disk.
//
// Usage: node run.mjs BURNBOARD_BINARY INSTALL_FOLDER [ASSISTANT ...]
// Prints a results table; exits 1 when any count differs or a scenario failed.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const [burnboard, installFolder, ...only] = process.argv.slice(2);
const bin = (name) => path.join(installFolder, 'node_modules', '.bin', name);
const versions = JSON.parse(fs.readFileSync(path.join(here, 'versions.json'), 'utf8'));
const installed = (pkg) =>
    JSON.parse(fs.readFileSync(path.join(installFolder, 'node_modules', pkg, 'package.json'), 'utf8')).version;

// Everything that could point an assistant or Burnboard outside the temporary home.
const cleared = [
    'XDG_CONFIG_HOME', 'XDG_DATA_HOME', 'XDG_STATE_HOME', 'XDG_CACHE_HOME', 'CLAUDE_CONFIG_DIR', 'CODEX_HOME',
    'GEMINI_CLI_HOME', 'QWEN_HOME', 'OPENCODE_DB', 'KILO_DB', 'ANTHROPIC_API_KEY', 'ANTHROPIC_BASE_URL',
    'OPENAI_API_KEY', 'OPENAI_BASE_URL', 'GEMINI_API_KEY', 'GOOGLE_API_KEY', 'DISPLAY', 'WAYLAND_DISPLAY',
];

function baseEnv(home) {
    const env = { ...process.env, HOME: home, NO_COLOR: '1', CI: '1', TERM: 'dumb' };
    for (const name of cleared) delete env[name];
    return env;
}

// The assistants: how each is told about the server, what it is asked, and where it keeps the
// sessions whose files are searched for a response's mark.
const assistants = [
    {
        name: 'Claude Code', pkg: '@anthropic-ai/claude-code', app: 'Claude Code', stores: ['.claude/projects'],
        env: (port) => ({
            ANTHROPIC_BASE_URL: `http://127.0.0.1:${port}`, ANTHROPIC_API_KEY: 'sk-loopback', IS_SANDBOX: '1',
            DISABLE_AUTOUPDATER: '1', DISABLE_TELEMETRY: '1',
        }),
        steps: () => {
            const flags = ['--dangerously-skip-permissions', '--model', 'claude-opus-4-5'];
            const session = '3f9c1a2e-4b5d-4e6f-8a7b-9c0d1e2f3a4b';
            return [
                ['a tool call', [bin('claude'), '-p', '[[tool]] one', '--session-id', session, ...flags]],
                ['a continued session', [bin('claude'), '-p', '-c', '[[tool]] two', ...flags]],
                ['a fork', [bin('claude'), '-p', '--resume', session, '--fork-session', 'three', ...flags]],
                ['a sub-agent', [bin('claude'), '-p', '[[agent]] four', ...flags]],
                ['a compaction', [bin('claude'), '-p', '-c', '/compact', ...flags]],
                ['a fork after it', [bin('claude'), '-p', '-c', '--fork-session', '[[tool]] five', ...flags]],
            ];
        },
    },
    {
        name: 'Codex', pkg: '@openai/codex', app: 'Codex', stores: ['.codex/sessions', '.codex/archived_sessions'],
        setup: (home, port) => write(path.join(home, '.codex/config.toml'), [
            'model = "gpt-5.1-codex"', 'model_provider = "loopback"',
            'check_for_update_on_startup = false', '[model_providers.loopback]', 'name = "loopback"',
            `base_url = "http://127.0.0.1:${port}/v1"`, 'env_key = "LOOPBACK_KEY"', 'wire_api = "responses"', '',
        ].join('\n')),
        env: () => ({ LOOPBACK_KEY: 'loopback' }),
        steps: () => {
            const flags = ['--skip-git-repo-check', '--dangerously-bypass-approvals-and-sandbox'];
            return [
                ['a tool call', [bin('codex'), 'exec', ...flags, '[[tool]] one'], (out, ctx) => {
                    ctx.session = /session id: ([0-9a-f-]+)/.exec(out)?.[1];
                }],
                ['a resumed session', [bin('codex'), 'exec', 'resume', '--last', ...flags, '[[tool]] two']],
                ['a fork', (ctx) => [bin('codex'), 'exec', 'fork', ...flags, ctx.session, '[[tool]] three']],
                // A limit below one turn's context makes the next turn compact first.
                ['a compaction', [bin('codex'), 'exec', 'resume', '--last', ...flags, '-c',
                    'model_auto_compact_token_limit=5000', '[[tool]] four']],
            ];
        },
    },
    {
        name: 'Gemini CLI', pkg: '@google/gemini-cli', app: 'Gemini CLI', stores: ['.gemini/tmp'],
        setup: (home) => geminiSettings(home, {}),
        env: (port) => ({ GEMINI_API_KEY: 'loopback', GOOGLE_GEMINI_BASE_URL: `http://127.0.0.1:${port}` }),
        steps: (home) => {
            const flags = ['--yolo', '-m', 'gemini-2.5-pro'];
            return [
                ['a tool call', [bin('gemini'), '-p', '[[tool]] one', ...flags]],
                ['a resumed session', [bin('gemini'), '--resume', 'latest', '-p', '[[tool]] two', ...flags]],
                ['a sub-agent', [bin('gemini'), '-p', '[[agent]] three', ...flags]],
                // A threshold below any context makes the next turn compress the history first.
                ['a compression', () => {
                    geminiSettings(home, { compressionThreshold: 0.001 });
                    return [bin('gemini'), '--resume', 'latest', '-p', '[[tool]] four', ...flags];
                }],
            ];
        },
    },
    {
        name: 'Qwen Code', pkg: '@qwen-code/qwen-code', app: 'Qwen Code', stores: ['.qwen/projects', '.qwen/tmp'],
        env: (port) => ({
            OPENAI_API_KEY: 'loopback', OPENAI_BASE_URL: `http://127.0.0.1:${port}/v1`, OPENAI_MODEL: 'qwen3-coder-plus',
            QWEN_CODE_SUPPRESS_YOLO_WARNING: '1',
        }),
        steps: () => {
            const flags = ['--yolo', '--auth-type', 'openai'];
            const session = '5d2e7c1a-8b3f-4a6e-9d0c-1b2a3c4d5e6f';
            return [
                ['a tool call', [bin('qwen'), '-p', '[[tool]] one', '--session-id', session, ...flags]],
                ['a continued session', [bin('qwen'), '--continue', '-p', '[[tool]] two', ...flags]],
                ['a resumed session', [bin('qwen'), '--resume', session, '-p', 'three', ...flags]],
                ['a sub-agent', [bin('qwen'), '-p', '[[agent]] four', ...flags]],
            ];
        },
    },
    openCodeShaped('OpenCode', 'opencode-ai', 'opencode', 'OpenCode', 'opencode', 'opencode.json'),
    openCodeShaped('Kilo CLI', '@kilocode/cli', 'kilo', 'Kilo Code', 'kilo', 'kilo.json'),
];

function geminiSettings(home, model) {
    write(path.join(home, '.gemini/settings.json'), JSON.stringify({
        security: { auth: { selectedType: 'gemini-api-key' }, folderTrust: { enabled: false } },
        general: { disableAutoUpdate: true }, telemetry: { enabled: false },
        privacy: { usageStatisticsEnabled: false }, model,
    }));
}

// OpenCode and the Kilo CLI built on it take the same configuration and commands.
function openCodeShaped(name, pkg, command, app, folder, configName) {
    return {
        name, pkg, app, stores: [`.local/share/${folder}`],
        // Git snapshots of the work tree and the logs hold no usage; a compressed pack can hold a
        // mark's digits by chance.
        skipped: ['snapshot', 'log'],
        setup: (home, port) => write(path.join(home, `.config/${folder}/${configName}`), JSON.stringify({
            model: 'anthropic/claude-sonnet-4-5', small_model: 'anthropic/claude-haiku-4-5', autoupdate: false,
            share: 'disabled',
            provider: { anthropic: { options: { baseURL: `http://127.0.0.1:${port}/v1`, apiKey: 'loopback' } } },
        })),
        env: () => ({
            OPENCODE_DISABLE_MODELS_FETCH: '1', OPENCODE_DISABLE_AUTOUPDATE: '1', KILO_DISABLE_MODELS_FETCH: '1',
            KILO_DISABLE_AUTOUPDATE: '1',
        }),
        steps: () => [
            ['a tool call', [bin(command), 'run', '[[tool]] one']],
            ['a continued session', [bin(command), 'run', '-c', '[[tool]] two']],
            ['a fork', [bin(command), 'run', '-c', '--fork', '[[tool]] three']],
            ['a sub-agent', [bin(command), 'run', '[[agent]] four']],
        ],
    };
}

function write(file, text) {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, text);
}

function startServer(billFile) {
    return new Promise((resolve, reject) => {
        const child = spawn(process.execPath, [path.join(here, 'model-server.mjs'), billFile], {
            stdio: ['ignore', 'pipe', 'inherit'],
        });
        child.stdout.once('data', (data) => resolve({ child, port: Number(String(data).trim()) }));
        child.once('error', reject);
    });
}

function run(argv, options) {
    return new Promise((resolve) => {
        const child = spawn(argv[0], argv.slice(1), { ...options, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
        let out = '';
        child.stdout.on('data', (d) => (out += d));
        child.stderr.on('data', (d) => (out += d));
        const timer = setTimeout(() => {
            out += '\n(timed out)';
            try { process.kill(-child.pid, 'SIGKILL'); } catch {}
        }, 180_000);
        child.on('close', (code) => {
            clearTimeout(timer);
            // What the assistant left running (a language server, a shell) goes with it.
            try { process.kill(-child.pid, 'SIGKILL'); } catch {}
            resolve({ code, out });
        });
    });
}

function filesUnder(folder, skipped = []) {
    const found = [];
    const walk = (dir) => {
        let entries = [];
        try { entries = fs.readdirSync(dir, { withFileTypes: true }); } catch { return; }
        for (const entry of entries) {
            const full = path.join(dir, entry.name);
            if (entry.isDirectory()) {
                if (!skipped.includes(entry.name)) walk(full);
            } else if (entry.isFile()) found.push(full);
        }
    };
    walk(folder);
    return found;
}

// The marks that occur, as whole numbers, in the assistant's session files.
function marksOnDisk(home, stores, marks, skipped) {
    const seen = new Set();
    const wanted = new Set(marks.map(String));
    for (const store of stores)
        for (const file of filesUnder(path.join(home, store), skipped)) {
            const text = fs.readFileSync(file).toString('latin1');
            for (const match of text.matchAll(/\d+/g)) if (wanted.has(match[0])) seen.add(Number(match[0]));
        }
    return seen;
}

function burnboardCounts(home) {
    const result = spawnSync(burnboard, ['report', '--json'], {
        env: { ...baseEnv(home), QT_QPA_PLATFORM: 'offscreen' }, encoding: 'utf8', timeout: 120_000,
    });
    if (result.status !== 0) throw new Error(`burnboard report failed: ${result.stderr}${result.stdout}`);
    const counts = new Map();
    for (const row of JSON.parse(result.stdout).assistants) counts.set(row.assistant, row);
    return counts;
}

async function check(assistant, root) {
    const home = path.join(root, assistant.name.replace(/\W+/g, '-'), 'home');
    const work = path.join(path.dirname(home), 'work');
    const billFile = path.join(path.dirname(home), 'bill.jsonl');
    fs.mkdirSync(home, { recursive: true });
    fs.mkdirSync(work, { recursive: true });
    fs.writeFileSync(billFile, '');
    const { child: server, port } = await startServer(billFile);
    const report = { name: assistant.name, version: installed(assistant.pkg), scenarios: [], failures: [] };
    try {
        assistant.setup?.(home, port);
        const env = { ...baseEnv(home), ...assistant.env(port) };
        const ctx = {};
        for (const [scenario, argvOrFn, after] of assistant.steps(home)) {
            const argv = typeof argvOrFn === 'function' ? argvOrFn(ctx) : argvOrFn;
            const before = fs.readFileSync(billFile, 'utf8').split('\n').filter(Boolean).length;
            const { code, out } = await run(argv, { cwd: work, env });
            const billed = fs.readFileSync(billFile, 'utf8').split('\n').filter(Boolean).length - before;
            fs.writeFileSync(path.join(path.dirname(home), `${report.scenarios.length + 1}.log`), out);
            after?.(out, ctx);
            if (code !== 0 || billed === 0) {
                report.failures.push(`${scenario}: exit ${code}, ${billed} responses\n${out.slice(-1500)}`);
                continue;
            }
            report.scenarios.push(scenario);
        }
    } finally {
        server.kill();
    }
    const bills = fs.readFileSync(billFile, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line));
    const onDisk = marksOnDisk(home, assistant.stores, bills.map((b) => b.mark), assistant.skipped);
    report.billedOnDisk = 0;
    report.billedElsewhere = 0;
    report.responsesOnDisk = 0;
    report.notOnDisk = [];
    for (const b of bills) {
        if (onDisk.has(b.mark)) {
            report.billedOnDisk += b.total;
            report.responsesOnDisk += 1;
        } else {
            report.billedElsewhere += b.total;
            report.notOnDisk.push(`${b.model}, ${b.purpose}, asked "${b.asked.replace(/\s+/g, ' ').slice(0, 48)}…"`);
        }
    }
    const row = burnboardCounts(home).get(assistant.app);
    report.burnboard = row ? row.month : 0;
    if (row?.error) report.failures.push(`Burnboard: ${row.error}`);
    if (report.burnboard !== report.billedOnDisk)
        report.failures.push(`Burnboard counted ${report.burnboard}, the responses on disk billed ${report.billedOnDisk}`);
    return report;
}

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'burnboard-assistants-'));
const reports = [];
for (const assistant of assistants) {
    if (only.length && !only.includes(assistant.name)) continue;
    const started = Date.now();
    const report = await check(assistant, root);
    report.seconds = Math.round((Date.now() - started) / 1000);
    reports.push(report);
    process.stdout.write(`${assistant.name}: ${report.failures.length ? 'FAILED' : 'ok'} (${report.seconds} s)\n`);
}

const table = [['Assistant', 'Version', 'Scenarios', 'Billed on disk', 'Billed not on disk', 'Burnboard', '']];
for (const r of reports)
    table.push([
        r.name, r.version, r.scenarios.join(', '), `${r.billedOnDisk} (${r.responsesOnDisk})`,
        `${r.billedElsewhere} (${r.notOnDisk.length})`, String(r.burnboard), r.failures.length ? 'FAILED' : 'exact',
    ]);
process.stdout.write('\n' + table.map((cells) => `| ${cells.join(' | ')} |`).join('\n') + '\n');
for (const r of reports) {
    if (r.notOnDisk.length) process.stdout.write(`\n${r.name}, billed but not on disk:\n  ${r.notOnDisk.join('\n  ')}\n`);
    for (const failure of r.failures) process.stdout.write(`\n${r.name} FAILED: ${failure}\n`);
}
const failed = reports.some((r) => r.failures.length);
// What the assistants wrote is kept for a look when a count is wrong.
if (failed) process.stdout.write(`\nThe assistants' files: ${root}\n`);
else fs.rmSync(root, { recursive: true, force: true });
process.exit(failed ? 1 : 0);
