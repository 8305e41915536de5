// Writes Claude Code and Codex logs in the shapes the real tools write, with known true
// totals, for tests and benchmarks:
//   ROOT/claude/projects/...        (linked as ~/.claude)
//   ROOT/claude-xdg/projects/...    (linked as ~/.config/claude)
//   ROOT/claude-env/projects/...    ($CLAUDE_CONFIG_DIR)
//   ROOT/codex/sessions/YYYY/MM/DD/rollout-*.jsonl and ROOT/codex/archived_sessions/ (~/.codex)
//   ROOT/codex-env/sessions/...     ($CODEX_HOME)
//   ROOT/gemini/tmp/<project>/chats/...          (linked as ~/.gemini)
//   ROOT/opencode/opencode.db and storage/...    (linked as ~/.local/share/opencode)
//   ROOT/kilo/kilo.db                            (linked as ~/.local/share/kilo)
//   ROOT/copilot/session-state/<id>/events.jsonl (linked as ~/.copilot)
//   ROOT/copilot-env/session-state/...           ($COPILOT_HOME)
//   ROOT/amp/threads/T-*.json                    (linked as ~/.local/share/amp)
//   ROOT/qwen/projects/<folder>/chats/... and tmp/<hash>/chats/... (linked as ~/.qwen)
//   ROOT/qwen-env/projects/...                   ($QWEN_HOME)
//   ROOT/kimi/sessions/<hash>/<id>/wire.jsonl    (linked as ~/.kimi)
//   ROOT/kimi-env/sessions/...                   ($KIMI_SHARE_DIR)
//   ROOT/vscode/Code/User/globalStorage/<extension>/tasks/<id>/ui_messages.json and
//   ROOT/vscode/VSCodium/...                     (linked as ~/.config/Code and ~/.config/VSCodium)
//   ROOT/cline-data/tasks/... and sessions/...   ($CLINE_DATA_DIR)
//   ROOT/factory/sessions/<folder>/<id>.settings.json (linked as ~/.factory)
//   ROOT/zed/threads/threads.db                  (linked as ~/.local/share/zed)
//   ROOT/goose-root/data/sessions/sessions.db    ($GOOSE_PATH_ROOT)
// Folder names have no leading dot, so the log check can read the whole root. The newer
// assistants' shapes are listed in generate_newer_assistants.cpp, generate_more_assistants.cpp
// and generate_running_totals.cpp.
//
// Claude Code: responses split into one line per content block (older versions with a
// placeholder output count on all but the last), error placeholders, sessions without
// request ids, usage iteration lists, Task results carrying the sub-agent's last usage,
// sub-agent transcripts in both layouts with progress copies in the parent, resumed
// sessions that copy their history, a line cut off mid-write, lines that are not usage.
// Claude Code, newer: advisor passes in the usage iterations (billed apart from the top
// level), side questions (/btw) replaying the session under new request ids, saved tool
// output quoting usage figures in tool-results/.
// Codex: token_count lines repeated by rate-limit updates, a null info, compaction
// estimates, context-window fillers, token_usage_record lines (with cache writes inside the
// input, and a compaction's record without a token count), archived copies, moved sessions,
// forks that replay their parent with new timestamps, sub-agents in the paginated layout
// whose inherited history is numbered below their start ordinal, rollouts idle for a week
// compressed to .jsonl.zst (some beside their plain form), an old file without usage.
// Sessions run across midnights and across the start of the month.
//
// Usage: generate_assistant_logs ROOT SIZE_MB [SEED] [NOW]
//   NOW: an ISO date-time in UTC (default 2026-12-15T12:00:00Z); sessions lie in the
//   40 days before it.
// Writes ROOT/truth.tsv (app, epoch milliseconds, tokens: one line per true response) and
// prints the true totals per application and UTC day.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/time.h>
#include <zstd.h>

#include "generated_logs.h"

using namespace generated;

const char* generated::appName(App app) {
    static const char* const names[] = {"claudeCode", "codex",        "geminiCli", "openCode", "copilotCli",
                                        "amp",        "qwenCode",     "kimiCli",   "cline",    "rooCode",
                                        "kiloCode",   "factoryDroid", "zed",       "goose"};
    static_assert(sizeof names / sizeof *names == goose + 1, "a name for every assistant");
    return names[app];
}

namespace {

// ---------------------------------------------------------------- Codex lines

// Cached input and cache writes are parts of the input, reasoning a part of the output.
struct CodexUsage {
    int64_t input = 0, cached = 0, output = 0, reasoning = 0, total = 0, cacheWrite = -1; // -1: not written
    CodexUsage& operator+=(const CodexUsage& u) {
        input += u.input, cached += u.cached, output += u.output, reasoning += u.reasoning, total += u.total;
        if (u.cacheWrite >= 0)
            cacheWrite = std::max<int64_t>(cacheWrite, 0) + u.cacheWrite;
        return *this;
    }
};

std::string codexUsage(const CodexUsage& u) {
    return R"({"input_tokens":)" + n(u.input) + R"(,"cached_input_tokens":)" + n(u.cached) +
           (u.cacheWrite >= 0 ? R"(,"cache_write_input_tokens":)" + n(u.cacheWrite) : std::string()) +
           R"(,"output_tokens":)" + n(u.output) + R"(,"reasoning_output_tokens":)" + n(u.reasoning) +
           R"(,"total_tokens":)" + n(u.total) + "}";
}

std::string rateLimits(Rng& rng) {
    return R"({"primary":{"used_percent":)" + n(rng.below(90)) +
           R"(.0,"window_minutes":300,"resets_at":1777000000},"secondary":{"used_percent":)" + n(rng.below(60)) +
           R"(.0,"window_minutes":10080,"resets_at":1777500000}})";
}

std::string tokenCount(int64_t ms, const CodexUsage& total, const CodexUsage& last, Rng& rng) {
    return R"({"timestamp":")" + iso(ms) +
           R"(","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":)" + codexUsage(total) +
           R"(,"last_token_usage":)" + codexUsage(last) + R"(,"model_context_window":272000},"rate_limits":)" +
           rateLimits(rng) + "}}";
}

// A rollout Codex compressed after a week without use (name.jsonl.zst, one zstd frame).
void writeCompressed(const fs::path& path, const std::string& content, int64_t lastMs, Truth& truth) {
    std::string packed(ZSTD_compressBound(content.size()), '\0');
    const size_t size = ZSTD_compress(packed.data(), packed.size(), content.data(), content.size(), 3);
    if (ZSTD_isError(size)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), ZSTD_getErrorName(size));
        std::exit(1);
    }
    packed.resize(size);
    writeFile(path, packed, lastMs, truth);
}

// ---------------------------------------------------------------- Claude Code

struct ClaudeUsage {
    int64_t input = 0, create = 0, read = 0, output = 0;
    int64_t total() const { return input + create + read + output; }
};

std::string claudeUsage(const ClaudeUsage& u, Rng& rng, bool iterations, const ClaudeUsage& advisor = {}) {
    std::string s = R"({"input_tokens":)" + n(u.input) + R"(,"cache_creation_input_tokens":)" + n(u.create) +
                    R"(,"cache_read_input_tokens":)" + n(u.read) +
                    R"(,"cache_creation":{"ephemeral_5m_input_tokens":)" + n(u.create) +
                    R"(,"ephemeral_1h_input_tokens":0},"output_tokens":)" + n(u.output);
    if (advisor.input > 0) // the executor's passes around the advisor's, which is billed apart
        s += R"(,"iterations":[{"type":"message","input_tokens":)" + n(u.input) + R"(,"output_tokens":)" +
             n(u.output / 3) + R"(,"cache_read_input_tokens":)" + n(u.read) + R"(,"cache_creation_input_tokens":)" +
             n(u.create) + R"(},{"type":"advisor_message","model":"claude-opus-4-7","input_tokens":)" +
             n(advisor.input) + R"(,"output_tokens":)" + n(advisor.output) +
             R"(,"cache_read_input_tokens":0,"cache_creation_input_tokens":0},{"type":"message","input_tokens":0,)" +
             R"("output_tokens":)" + n(u.output - u.output / 3) +
             R"(,"cache_read_input_tokens":0,"cache_creation_input_tokens":0}])";
    else if (iterations) // the same request again, not more tokens
        s += R"(,"iterations":[{"input_tokens":)" + n(u.input) + R"(,"output_tokens":)" + n(u.output) +
             R"(,"cache_read_input_tokens":)" + n(u.read) + R"(,"cache_creation_input_tokens":)" + n(u.create) +
             R"(,"type":"message"}])";
    s += rng.chance(50) ? R"(,"service_tier":"standard"})"
                        : R"(,"service_tier":"standard","inference_geo":"not_available"})";
    return s;
}

struct ClaudeSession {
    std::string sessionId, cwd, version;
    bool withRequestIds = true;
    bool placeholderOutput = true; // before the fix, earlier blocks carry a streaming placeholder
    bool sidechain = false;
    std::string agentId;
};

// One response: a line per content block, all with the same ids.
void claudeResponse(std::string& out, Rng& rng, const ClaudeSession& s, int64_t& ms, Truth* truth,
                    std::vector<std::string>* copyInto = nullptr) {
    const ClaudeUsage usage{1 + rng.below(30), rng.chance(30) ? rng.below(20'000) : 0, rng.below(150'000),
                            10 + rng.below(3'000)};
    const bool bedrock = !s.withRequestIds;
    const std::string messageId = (bedrock ? "msg_bdrk_" : "msg_01") + uuid(rng).substr(0, 24);
    const std::string requestId = "req_011C" + uuid(rng).substr(0, 20);
    const int blocks = 1 + static_cast<int>(rng.below(4));
    const bool iterations = rng.chance(10);
    // An advisor model's own pass: tokens the top-level usage leaves out.
    const ClaudeUsage advisor{rng.chance(12) ? 20'000 + rng.below(160'000) : 0, 0, 0, 500 + rng.below(8'000)};
    int64_t lastMs = ms;
    for (int b = 0; b < blocks; ++b) {
        const bool last = b == blocks - 1;
        ClaudeUsage lineUsage = usage;
        if (!last && s.placeholderOutput)
            lineUsage.output = 1 + rng.below(8);
        std::string line = R"({"parentUuid":")" + uuid(rng) + R"(","isSidechain":)" + (s.sidechain ? "true" : "false") +
                           R"(,"userType":"external","cwd":")" + s.cwd + R"(","sessionId":")" + s.sessionId +
                           R"(","version":")" + s.version + R"(","gitBranch":"main",)";
        if (s.sidechain)
            line += R"("agentId":")" + s.agentId + R"(",)";
        line += R"("message":{"id":")" + messageId +
                R"(","type":"message","role":"assistant","model":"claude-sonnet-4-5","content":[)";
        if (b == 0 && blocks > 1) {
            line += R"({"type":"thinking","thinking":")";
            appendText(line, rng, 50 + rng.below(600));
            line += R"(","signature":"Eq0B"})";
        } else if (last && blocks > 2) {
            line += R"({"type":"tool_use","id":"toolu_01)" + uuid(rng).substr(0, 20) +
                    R"(","name":"Bash","input":{"command":"make test"}})";
        } else {
            line += R"({"type":"text","text":")";
            appendText(line, rng, 40 + rng.below(1'200));
            line += R"("})";
        }
        line += R"(],"stop_reason":)" + std::string(last ? R"("end_turn")" : "null") +
                R"(,"stop_sequence":null,"usage":)" + claudeUsage(lineUsage, rng, iterations, advisor) + "}";
        if (!bedrock)
            line += R"(,"requestId":")" + requestId + "\"";
        line += R"(,"type":"assistant","uuid":")" + uuid(rng) + R"(","timestamp":")" + iso(lastMs) + "\"}";
        out += line + "\n";
        if (copyInto)
            copyInto->push_back(line);
        // Dated by the first line with the final count: the last one before the fix, the first after.
        if (truth && (s.placeholderOutput ? last : b == 0))
            truth->count(claude, lastMs, usage.total() + (advisor.input > 0 ? advisor.total() : 0));
        lastMs += 200 + rng.below(4'000);
    }
    ms = lastMs;
}

void claudeUserLine(std::string& out, Rng& rng, const ClaudeSession& s, int64_t ms, int64_t bulk) {
    out += R"({"parentUuid":")" + uuid(rng) + R"(","isSidechain":false,"userType":"external","cwd":")" + s.cwd +
           R"(","sessionId":")" + s.sessionId + R"(","version":")" + s.version +
           R"(","type":"user","message":{"role":"user","content":[{"tool_use_id":"toolu_01)" + uuid(rng).substr(0, 20) +
           R"(","type":"tool_result","content":")";
    appendText(out, rng, bulk);
    out += R"("}]},"uuid":")" + uuid(rng) + R"(","timestamp":")" + iso(ms) + "\"}\n";
}

void claudeOtherLines(std::string& out, Rng& rng, const ClaudeSession& s, int64_t ms) {
    switch (rng.below(4)) {
    case 0: out += R"({"type":"summary","summary":"Fix the build","leafUuid":")" + uuid(rng) + "\"}\n"; break;
    case 1:
        out += R"({"type":"file-history-snapshot","messageId":")" + uuid(rng) +
               R"(","snapshot":{"trackedFileBackups":{},"timestamp":")" + iso(ms) +
               R"("},"isSnapshotUpdate":false})"
               "\n";
        break;
    case 2:
        out +=
            R"({"parentUuid":null,"isSidechain":false,"type":"system","subtype":"compact_boundary","content":"Conversation compacted","sessionId":")" +
            s.sessionId + R"(","timestamp":")" + iso(ms) + "\"}\n";
        break;
    default: // an API error shown in the transcript: a placeholder with zero usage
        out +=
            R"({"parentUuid":")" + uuid(rng) + R"(","isSidechain":false,"type":"assistant","sessionId":")" +
            s.sessionId + R"(","message":{"id":")" + uuid(rng) +
            R"(","type":"message","role":"assistant","model":"<synthetic>","content":[{"type":"text","text":"API Error: overloaded"}],"stop_reason":"stop_sequence","usage":{"input_tokens":0,"output_tokens":0,"cache_creation_input_tokens":0,"cache_read_input_tokens":0}},"isApiErrorMessage":true,"uuid":")" +
            uuid(rng) + R"(","timestamp":")" + iso(ms) + "\"}\n";
    }
}

struct Span {
    int64_t from, to; // milliseconds
};

// `everyShape`: the newest version with each of its rarer shapes, so that small trees hold them.
size_t claudeSessionFile(const fs::path& projects, Rng& rng, Truth& truth, int64_t startMs, int64_t bulkTarget,
                         const std::vector<std::string>* resumedFrom, bool everyShape = false) {
    ClaudeSession s;
    s.sessionId = uuid(rng);
    s.cwd = "/home/dev/project" + n(rng.below(7));
    const int style = static_cast<int>(rng.below(10));
    s.version = everyShape ? "2.1.120" : style < 3 ? "2.0.76" : style < 8 ? "2.1.42" : "2.1.120";
    s.placeholderOutput = style < 8;
    s.withRequestIds = !rng.chance(8);
    const fs::path folder = projects / ("-home-dev-project" + s.cwd.substr(s.cwd.size() - 1));
    std::string out;
    std::vector<std::string> ownLines;
    int64_t ms = startMs;
    if (resumedFrom) {
        // A resumed session copies its history, ids and dates included, into the new file.
        for (const std::string& line : *resumedFrom)
            out += line + "\n";
    }
    while (static_cast<int64_t>(out.size()) < bulkTarget) {
        claudeUserLine(out, rng, s, ms, rng.chance(20) ? 2'000 + rng.below(40'000) : 100 + rng.below(2'500));
        ms += 500 + rng.below(5'000);
        if (rng.chance(6))
            claudeOtherLines(out, rng, s, ms);
        if (rng.chance(4)) {
            // A sub-agent: its own transcript is the record; the parent gets progress copies
            // (newer versions) and a tool result repeating the last request's usage.
            ClaudeSession agent = s;
            agent.sidechain = true;
            agent.agentId = uuid(rng).substr(0, 8);
            std::string agentOut;
            std::vector<std::string> agentLines;
            int64_t agentMs = ms;
            ClaudeUsage lastUsage{};
            const int requests = 1 + static_cast<int>(rng.below(4));
            for (int r = 0; r < requests; ++r) {
                claudeUserLine(agentOut, rng, agent, agentMs, 100 + rng.below(1'500));
                agentMs += 300 + rng.below(2'000);
                const size_t before = agentLines.size();
                claudeResponse(agentOut, rng, agent, agentMs, &truth, &agentLines);
                (void)before;
            }
            const fs::path agentPath = s.version.rfind("2.0", 0) == 0
                                           ? folder / ("agent-" + agent.agentId + ".jsonl")
                                           : folder / s.sessionId / "subagents" / ("agent-" + agent.agentId + ".jsonl");
            writeFile(agentPath, agentOut, agentMs, truth);
            if (s.version.rfind("2.1", 0) == 0) {
                writeFile(agentPath.parent_path() / ("agent-" + agent.agentId + ".meta.json"),
                          R"({"agentType":"general-purpose","description":"Explore the code"})", agentMs, truth);
                for (const std::string& copied : agentLines)
                    out += R"({"parentUuid":")" + uuid(rng) +
                           R"(","isSidechain":false,"type":"progress","toolUseID":"agent_msg_)" +
                           uuid(rng).substr(0, 12) +
                           R"(","parentToolUseID":"toolu_01X","data":{"type":"agent_progress","agentId":")" +
                           agent.agentId + R"(","prompt":"Explore","normalizedMessages":[],"message":)" + copied +
                           R"(},"sessionId":")" + s.sessionId + R"(","uuid":")" + uuid(rng) + R"(","timestamp":")" +
                           iso(ms) + "\"}\n";
            }
            lastUsage = {1, rng.below(900), 20'000 + rng.below(60'000), 50 + rng.below(500)};
            out +=
                R"({"parentUuid":")" + uuid(rng) +
                R"(","isSidechain":false,"type":"user","message":{"role":"user","content":[{"tool_use_id":"toolu_01X","type":"tool_result","content":[{"type":"text","text":"Done."}]}]},"toolUseResult":{"status":"completed","agentId":")" +
                agent.agentId + R"(","totalDurationMs":9000,"totalTokens":)" + n(lastUsage.total()) +
                R"(,"totalToolUseCount":3,"usage":)" + claudeUsage(lastUsage, rng, true) + R"(},"sessionId":")" +
                s.sessionId + R"(","uuid":")" + uuid(rng) + R"(","timestamp":")" + iso(agentMs) + "\"}\n";
            ms = agentMs + 1'000;
        }
        claudeResponse(out, rng, s, ms, &truth, &ownLines);
        // Turns lie 10 s to 10 min apart, so sessions run across midnight now and then.
        ms += 10'000 + rng.below(rng.chance(10) ? 600'000 : 60'000);
    }
    if (s.version == "2.1.120" && !ownLines.empty() && (rng.chance(2) || everyShape)) {
        // A side question (/btw): the session's responses replayed under new request ids in a
        // side chain of its own, then the answer, the only new response.
        ClaudeSession aside = s;
        aside.sidechain = true;
        aside.agentId = "aside_question-" + uuid(rng).substr(0, 16);
        std::string out;
        for (const std::string& line : ownLines) {
            std::string replay = line;
            if (const size_t at = replay.find(R"("isSidechain":false)"); at != std::string::npos)
                replay.replace(at, 19, R"("isSidechain":true)");
            if (const size_t at = replay.find(R"("requestId":"req_011C)"); at != std::string::npos)
                replay.replace(at + 21, 20, uuid(rng).substr(0, 20));
            out += replay + "\n";
        }
        int64_t asideMs = ms + 2'000;
        claudeUserLine(out, rng, aside, asideMs, 80);
        claudeResponse(out, rng, aside, asideMs, &truth);
        writeFile(folder / s.sessionId / "subagents" / ("agent-" + aside.agentId + ".jsonl"), out, asideMs, truth);
    }
    if (rng.chance(5) || everyShape) {
        // A large tool output saved beside the transcript: curl output and test logs that
        // quote usage figures, which are not this session's tokens.
        std::string saved =
            R"({"id":"resp_1","usage":{"input_tokens":873000,"output_tokens":1200,"total_tokens":874200}})"
            "\n";
        for (int i = 0; i < 3; ++i)
            saved += tokenCount(ms, CodexUsage{90'000, 0, 900, 0, 90'900}, CodexUsage{30'000, 0, 300, 0, 30'300}, rng) +
                     "\n";
        writeFile(folder / s.sessionId / "tool-results" / ("toolu_01" + uuid(rng).substr(0, 20) + ".txt"), saved, ms,
                  truth);
    }
    // A user's line cut off while being written.
    if (rng.chance(10))
        out += R"({"parentUuid":")" + uuid(rng) +
               R"(","isSidechain":false,"type":"user","message":{"role":"user","content":"let us)";
    writeFile(folder / (s.sessionId + ".jsonl"), out, ms, truth);
    if (rng.chance(12)) {
        // Resumed later: a new file with this one's responses copied, then new turns.
        return out.size() + claudeSessionFile(projects, rng, truth, ms + 3'600'000, bulkTarget / 3 + 1, &ownLines);
    }
    return out.size();
}

// ---------------------------------------------------------------- Codex

struct CodexThread {
    std::string id;
    std::vector<std::string> lines; // replayed by a fork
    CodexUsage total;
    CodexUsage last; // the last response's
    int64_t ms = 0;
};

// The line with its place in a paginated rollout, after its date.
std::string withOrdinal(const std::string& line, int64_t ordinal) {
    const size_t at = line.find("\",\"type\":\"");
    return line.substr(0, at + 2) + R"("ordinal":)" + n(ordinal) + "," + line.substr(at + 2);
}

std::string codexMeta(int64_t ms, const std::string& id, const std::string& extra) {
    return R"({"timestamp":")" + iso(ms) + R"(","type":"session_meta","payload":{"id":")" + id + R"(","timestamp":")" +
           iso(ms) + R"(","cwd":"/home/dev/app","originator":"codex_cli_rs","cli_version":"0.63.0","source":"cli",)" +
           extra + R"("model_provider":"openai","git":{"commit_hash":"abc","branch":"main"}}})";
}

// Appends turns to `thread` until `out` reaches `bulkTarget` bytes; true responses go to truth.
void codexTurns(std::string& out, CodexThread& thread, Rng& rng, Truth& truth, int64_t bulkTarget, bool records) {
    auto add = [&](const std::string& line) {
        out += line + "\n";
        thread.lines.push_back(line);
    };
    while (static_cast<int64_t>(out.size()) < bulkTarget) {
        add(R"({"timestamp":")" + iso(thread.ms) +
            R"(","type":"turn_context","payload":{"cwd":"/home/dev/app","approval_policy":"on-request","model":"gpt-5-codex","effort":"medium","summary":"auto"}})");
        std::string item =
            R"({"timestamp":")" + iso(thread.ms) +
            R"(","type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":")";
        appendText(item, rng, 300 + rng.below(rng.chance(20) ? 40'000 : 3'000));
        add(item + "\"}]}}");
        thread.ms += 1'000 + rng.below(20'000);
        CodexUsage last;
        last.input = 2'000 + rng.below(60'000);
        last.cached = rng.below(last.input);
        last.output = 10 + rng.below(4'000);
        last.reasoning = rng.below(last.output);
        last.total = last.input + last.output;
        if (records) // newer versions name the cache writes, a part of the input
            last.cacheWrite = rng.below(last.input - last.cached + 1);
        thread.total += last;
        thread.last = last;
        if (records)
            add(R"({"timestamp":")" + iso(thread.ms) + R"(","type":"token_usage_record","payload":{"thread_id":")" +
                thread.id + R"(","turn_id":"t)" + n(rng.below(1000)) + R"(","response_id":"resp_)" + uuid(rng) +
                R"(","usage":)" + codexUsage(last) + R"(,"thread_token_usage":)" + codexUsage(thread.total) + "}}");
        add(tokenCount(thread.ms, thread.total, last, rng));
        truth.count(codex, thread.ms, last.total);
        // Rate-limit updates repeat the line unchanged, later.
        for (int64_t r = rng.below(3); r > 0; --r)
            add(tokenCount(thread.ms + 300 * r, thread.total, last, rng));
        if (rng.chance(4)) { // a compaction's estimate: no tokens spent
            CodexUsage estimate;
            estimate.total = 40'000 + rng.below(20'000);
            if (records && rng.chance(2)) {
                // The compaction's own request has a usage record and no token count of its own.
                CodexUsage compaction;
                compaction.input = 30'000 + rng.below(90'000);
                compaction.output = 500 + rng.below(3'000);
                compaction.total = compaction.input + compaction.output;
                add(R"({"timestamp":")" + iso(thread.ms + 4'000) +
                    R"(","type":"token_usage_record","payload":{"thread_id":")" + thread.id + R"(","turn_id":"t)" +
                    n(rng.below(1000)) + R"(","response_id":"resp_)" + uuid(rng) + R"(","usage":)" +
                    codexUsage(compaction) + "}}");
                truth.count(codex, thread.ms + 4'000, compaction.total);
            }
            add(tokenCount(thread.ms + 5'000, thread.total, estimate, rng));
        }
        if (rng.chance(2)) { // the context window ran full: a filler total
            CodexUsage full, delta;
            full.total = 272'000;
            delta.total = rng.below(5'000);
            thread.total = full;
            add(tokenCount(thread.ms + 6'000, thread.total, delta, rng));
        }
        thread.ms += 10'000 + rng.below(rng.chance(10) ? 900'000 : 90'000);
    }
}

fs::path rolloutPath(const fs::path& sessions, int64_t ms, const std::string& id) {
    const time_t seconds = static_cast<time_t>(ms / 1000);
    tm t{};
    gmtime_r(&seconds, &t);
    char dir[64], name[192];
    std::snprintf(dir, sizeof dir, "%04d/%02d/%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    std::snprintf(name, sizeof name, "rollout-%04d-%02d-%02dT%02d-%02d-%02d-%s.jsonl", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, id.c_str());
    return sessions / dir / name;
}

// `everyShape`: usage records and a paginated sub-agent, so that small trees hold them.
size_t codexSession(const fs::path& home, Rng& rng, Truth& truth, int64_t startMs, int64_t bulkTarget, int64_t now,
                    bool everyShape = false) {
    CodexThread thread;
    thread.id = uuid(rng);
    thread.ms = startMs;
    const bool records = rng.chance(3) || everyShape; // newer versions also write usage records
    std::string out = codexMeta(startMs, thread.id, "") + "\n";
    thread.lines.push_back(out.substr(0, out.size() - 1));
    // Before the first answer, only rate limits.
    out += R"({"timestamp":")" + iso(startMs + 400) +
           R"(","type":"event_msg","payload":{"type":"token_count","info":null,"rate_limits":)" + rateLimits(rng) +
           "}}\n";
    codexTurns(out, thread, rng, truth, bulkTarget, records);
    const fs::path path = rolloutPath(home / "sessions", startMs, thread.id);
    size_t written = out.size();
    const int fate = static_cast<int>(rng.below(20));
    if (fate == 0) {
        // Archived: moved out of the sessions folder.
        writeFile(home / "archived_sessions" / path.filename(), out, thread.ms, truth);
    } else if (thread.ms < now - 7 * 86'400'000ll && fate < 6) {
        // Idle for a week: compressed, the plain file removed; now and then caught between
        // the two, or decompressed again to be resumed, when both are there.
        writeCompressed(fs::path(path.string() + ".zst"), out, thread.ms, truth);
        if (fate == 2)
            writeFile(path, out, thread.ms, truth);
    } else {
        writeFile(path, out, thread.ms, truth);
        if (fate == 1) { // an archived copy beside the original
            writeFile(home / "archived_sessions" / path.filename(), out, thread.ms, truth);
            written += out.size();
        }
    }
    if (rng.chance(8)) {
        // A fork: its own session_meta, the parent's lines replayed with new dates, its own turns.
        CodexThread fork;
        fork.id = uuid(rng);
        fork.ms = thread.ms + 60'000 + rng.below(3'600'000);
        fork.total = thread.total;
        std::string forked = codexMeta(fork.ms, fork.id, R"("forked_from_id":")" + thread.id + R"(",)") + "\n";
        for (const std::string& line : thread.lines) {
            // Every replayed line is dated at the fork.
            const size_t at = line.find("\"timestamp\":\"");
            forked += line.substr(0, at + 13) + iso(fork.ms) + line.substr(at + 13 + 24) + "\n";
        }
        codexTurns(forked, fork, rng, truth, static_cast<int64_t>(forked.size()) + bulkTarget / 4, records);
        writeFile(rolloutPath(home / "sessions", fork.ms, fork.id), forked, fork.ms, truth);
        written += forked.size();
    }
    if (records && (rng.chance(3) || everyShape)) {
        // A sub-agent in the paginated layout: its own session_meta at 0, the parent's history
        // (its session_meta and token counts, dated at the spawn) below the start ordinal,
        // then its own turns.
        CodexThread child;
        child.id = uuid(rng);
        child.ms = thread.ms + 30'000 + rng.below(600'000);
        child.total = thread.total;
        std::vector<std::string> copied;
        for (const std::string& line : thread.lines) {
            if (line.find("\"token_usage_record\"") != std::string::npos)
                continue; // usage records stay with their thread
            const size_t at = line.find("\"timestamp\":\"");
            copied.push_back(line.substr(0, at + 13) + iso(child.ms) + line.substr(at + 13 + 24));
        }
        const int64_t start = static_cast<int64_t>(copied.size()) + 1;
        std::string out =
            withOrdinal(
                codexMeta(
                    child.ms, child.id,
                    R"("forked_from_id":")" + thread.id + R"(","parent_thread_id":")" + thread.id +
                        R"(","source":{"subagent":{"thread_spawn":{"parent_thread_id":")" + thread.id +
                        R"(","depth":1}}},"thread_source":"subagent","history_mode":"paginated","subagent_history_start_ordinal":)" +
                        n(start) + ","),
                0) +
            "\n";
        for (size_t i = 0; i < copied.size(); ++i)
            out += withOrdinal(copied[i], static_cast<int64_t>(i) + 1) + "\n";
        std::string own;
        if (rng.chance(2)) // a rate-limit update before the first answer repeats the parent's count
            own += tokenCount(child.ms + 100, child.total, thread.last, rng) + "\n";
        child.ms += 1'000;
        codexTurns(own, child, rng, truth, bulkTarget / 6 + 1, records);
        int64_t ordinal = start;
        for (size_t from = 0; from < own.size();) {
            const size_t end = own.find('\n', from);
            out += withOrdinal(own.substr(from, end - from), ordinal++) + "\n";
            from = end + 1;
        }
        writeFile(rolloutPath(home / "sessions", child.ms, child.id), out, child.ms, truth);
        written += out.size();
    }
    return written;
}

// A rollout from before token counts were logged: no usage at all.
void oldCodexFile(const fs::path& home, Rng& rng, Truth& truth, int64_t ms) {
    std::string out = R"({"id":")" + uuid(rng) + R"(","timestamp":")" + iso(ms) +
                      R"(","instructions":null})"
                      "\n" +
                      R"({"record_type":"state"})"
                      "\n" +
                      R"({"type":"message","role":"user","content":[{"type":"input_text","text":"hello"}]})"
                      "\n";
    writeFile(rolloutPath(home / "sessions", ms, uuid(rng)), out, ms, truth);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ROOT SIZE_MB [SEED] [NOW]\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    const int64_t budget = static_cast<int64_t>(std::atof(argv[2]) * 1024 * 1024);
    Rng rng{argc > 3 ? std::strtoull(argv[3], nullptr, 10) | 1 : 0x9e3779b97f4a7c15ull};
    const int64_t now = parseIso(argc > 4 ? argv[4] : "2026-12-15T12:00:00Z");
    if (now < 0) {
        std::fprintf(stderr, "NOW must look like 2026-12-15T12:00:00Z\n");
        return 2;
    }
    // The month's start (UTC) and today's, so some sessions run across them.
    time_t nowSeconds = static_cast<time_t>(now / 1000);
    tm t{};
    gmtime_r(&nowSeconds, &t);
    const int64_t todayStart = now - (t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec) * 1000ll;
    const int64_t monthStart = todayStart - (t.tm_mday - 1) * 86'400'000ll;

    Truth truth;
    std::vector<int64_t> openCodeStarts, kiloStarts, zedStarts, gooseStarts;
    int64_t newerBytes = 0;
    int newerIndex = 0;
    const fs::path claudeRoots[] = {root / "claude/projects", root / "claude-xdg/projects",
                                    root / "claude-env/projects"};
    const fs::path codexHomes[] = {root / "codex", root / "codex-env"};
    int64_t claudeBytes = 0, codexBytes = 0;
    // File sizes log-uniform between 10 KB and 8 MB (budgets under 4 MB keep files small).
    const double largest = budget < 4 * 1024 * 1024 ? 30.0 : 800.0;
    for (int index = 0; claudeBytes + codexBytes < budget; ++index) {
        const int64_t bulk = static_cast<int64_t>(10'000.0 * std::pow(largest, rng.unit()));
        // Start times: the forced edges first, then anywhere in the 40 days before now,
        // ending before now.
        int64_t start;
        if (index < 2)
            start = todayStart - 1'800'000; // across today's midnight
        else if (index < 4)
            start = monthStart - 1'200'000; // across the month's start
        else
            start = now - 40 * 86'400'000ll + rng.below(39 * 86'400'000ll);
        if (index >= 4 && (newerIndex < 12 || newerBytes * 6 < claudeBytes + codexBytes)) {
            // The newer assistants: about a seventh of the bytes, and one session each in the
            // smallest tree; their first sessions across today's midnight.
            const int which = newerIndex % 12;
            const bool first = newerIndex++ < 12;
            const int64_t when = first ? todayStart - 1'800'000 : start;
            const bool usual = rng.chance(85); // else where the assistant's variable points
            switch (which) {
            case 0: newerBytes += geminiSession(root / "gemini", rng, truth, when, bulk / 2, first); break;
            case 1:
                openCodeStarts.push_back(when);
                newerBytes += bulk / 2;
                break;
            case 2:
                newerBytes +=
                    copilotSession(root / (usual ? "copilot" : "copilot-env"), rng, truth, when, bulk / 2, first);
                break;
            case 3: newerBytes += ampThreads(root / "amp", rng, truth, when, bulk / 2, first); break;
            case 4:
                newerBytes += qwenSession(root / (usual ? "qwen" : "qwen-env"), rng, truth, when, bulk / 2, first);
                break;
            case 5:
                newerBytes += kimiSession(root / (usual ? "kimi" : "kimi-env"), rng, truth, when, bulk / 2, first);
                break;
            case 9: newerBytes += droidSessions(root / "factory/sessions", rng, truth, when, bulk / 4, first); break;
            case 10:
                zedStarts.push_back(when);
                newerBytes += bulk / 4;
                break;
            case 11:
                // Never more than a few sessions a day: each adds a row, not a log.
                for (int64_t i = 0, count = 1 + bulk / 200'000; i < count; ++i)
                    gooseStarts.push_back(i == 0 ? when : start + rng.below(86'400'000) - 43'200'000);
                newerBytes += bulk / 4;
                break;
            default: {
                // The agents in VS Code and VSCodium; Cline's command line and Cline 4 in its own folder.
                const App agent = which == 6 ? cline : which == 7 ? roo : kilo;
                static const char* const extensions[] = {"saoudrizwan.claude-dev", "rooveterinaryinc.roo-cline",
                                                         "kilocode.kilo-code"};
                const fs::path editor = root / "vscode" / (rng.chance(80) ? "Code" : "VSCodium");
                if (agent != cline || usual || first)
                    newerBytes += agentTasks(editor / "User/globalStorage" / extensions[agent - cline] / "tasks", agent,
                                             rng, truth, when, bulk / 2, first);
                if (agent == cline && (!usual || first))
                    newerBytes += rng.chance(50) || first
                                      ? clineSession(root / "cline-data", rng, truth, when, bulk / 2)
                                      : agentTasks(root / "cline-data/tasks", cline, rng, truth, when, bulk / 2, false);
                if (agent == cline && first)
                    newerBytes += resumedClineTask(root / "cline-data", rng, truth, when - 86'400'000, 20'000);
                // Kilo Code 7 beside its older extension's tasks.
                if (agent == kilo && (first || rng.chance(50))) {
                    kiloStarts.push_back(when);
                    newerBytes += bulk / 4;
                }
            }
            }
            continue;
        }
        if (codexBytes * 3 < claudeBytes || index == 2) {
            const fs::path& home = codexHomes[rng.chance(85) ? 0 : 1];
            codexBytes += static_cast<int64_t>(codexSession(home, rng, truth, start, bulk, now, index == 2));
            if (index == 2)
                oldCodexFile(home, rng, truth, start - 86'400'000ll * 120);
        } else {
            const int r = static_cast<int>(rng.below(10));
            claudeBytes += static_cast<int64_t>(claudeSessionFile(claudeRoots[r < 8   ? 0
                                                                              : r < 9 ? 1
                                                                                      : 2],
                                                                  rng, truth, start, bulk, nullptr, index == 0));
        }
    }

    if (!openCodeStarts.empty())
        openCodeSessions(root / "opencode", rng, truth, openCodeStarts,
                         budget / 21 / static_cast<int64_t>(openCodeStarts.size()) + 4'000);

    if (!kiloStarts.empty())
        openCodeSessions(root / "kilo", rng, truth, kiloStarts,
                         budget / 60 / static_cast<int64_t>(kiloStarts.size()) + 4'000, "kilo.db", kilo);
    if (!zedStarts.empty())
        zedThreads(root / "zed", rng, truth, zedStarts, budget / 60 / static_cast<int64_t>(zedStarts.size()) + 4'000);
    if (!gooseStarts.empty())
        gooseSessions(root / "goose-root/data", rng, truth, gooseStarts);

    FILE* tsv = std::fopen((root / "truth.tsv").c_str(), "wb");
    std::map<std::pair<int, std::string>, int64_t> perDay;
    int64_t kept = 0;
    for (const auto& [app, ms, tokens] : truth.responses) {
        std::fprintf(tsv, "%s\t%" PRId64 "\t%" PRId64 "\n", appName(app), ms, tokens);
        perDay[{app, iso(ms).substr(0, 10)}] += tokens;
        ++kept;
    }
    std::fclose(tsv);
    std::printf("files=%" PRId64 " bytes=%" PRId64 " responses=%" PRId64 "\n", truth.files, truth.bytes, kept);
    for (const auto& [key, tokens] : perDay)
        std::printf("%s %s %" PRId64 "\n", appName(static_cast<App>(key.first)), key.second.c_str(), tokens);
    return 0;
}
