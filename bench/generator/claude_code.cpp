// Claude Code transcripts: ROOT/claude/projects (linked as ~/.claude), claude-xdg/projects
// (~/.config/claude) and claude-env/projects ($CLAUDE_CONFIG_DIR).
// Shapes: responses split into one line per content block (older versions with a placeholder
// output count on all but the last), error placeholders, sessions without request ids, usage
// iteration lists, Task results carrying the sub-agent's last usage, sub-agent transcripts in
// both layouts with progress copies in the parent, resumed sessions that copy their history, a
// line cut off mid-write, lines that are not usage. Newer: advisor passes in the usage
// iterations (billed apart from the top level), side questions (/btw) replaying the session
// under new request ids, saved tool output quoting usage figures in tool-results/.
// Truth: each response once, its whole input (cache reads and writes too) and output, dated by
// its last line; advisor passes as responses of their own.
#include "codex_lines.h"
#include "generated_logs.h"

namespace generated {

namespace {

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

} // namespace

// `everyShape`: the newest version with each of its rarer shapes, so that small trees hold them.
size_t claudeSessionFile(const fs::path& projects, Rng& rng, Truth& truth, int64_t startMs, int64_t bulkTarget,
                         const std::vector<std::string>* resumedFrom, bool everyShape) {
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

} // namespace generated
