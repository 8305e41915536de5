// Copilot CLI session events: ROOT/copilot/session-state/<id>/events.jsonl (linked as
// ~/.copilot), copilot-env/session-state ($COPILOT_HOME).
// Shapes: a usage record per model call (input including the cache), copies of those records in
// a forked session, and older sessions with only the per-model sums at each exit, resumed (the
// sums go on) or restarted (they start again).
// Truth: each model call once; for the older sessions, what the sums grew by at each exit.
#include "generated_logs.h"

#include <algorithm>

#include <map>

namespace generated {

namespace {

// Links events into a chain: `parent` holds the id of the previous event, goes out as this one's
// `parentId`, and is then replaced by the new id. Calls must therefore come in file order, with
// one `parent` string per file. An empty `parent` gives null, as for a session's first event.
// `data` is inserted as it stands, so it must already be valid JSON.
std::string copilotEvent(const std::string& type, int64_t ms, const std::string& data, Rng& rng, std::string& parent) {
    const std::string id = uuid(rng);
    std::string line = R"({"type":")" + type + R"(","data":)" + data + R"(,"id":")" + id + R"(","timestamp":")" +
                       iso(ms) + R"(","parentId":)" + (parent.empty() ? "null" : "\"" + parent + "\"") + "}\n";
    parent = id;
    return line;
}

// Cache reads and writes are parts of `input`, reasoning a part of `output`, so a call's whole
// size is `input + output`; adding the other fields would count tokens twice.
struct CopilotCall {
    std::string model;
    int64_t input, output, cacheRead, cacheWrite, reasoning;
};

// Keeps the parts within their wholes. With an input of 10,000 and a draw of 50, the cache read is
// 5,000, and a cache write is then capped at the 5,000 left.
CopilotCall copilotCall(Rng& rng) {
    static const char* const models[] = {"claude-sonnet-4.6", "gpt-5.2", "gemini-3-pro"};
    CopilotCall call{models[rng.below(3)], 3'000 + rng.below(80'000), 10 + rng.below(2'000), 0, 0, 0};
    call.cacheRead = call.input * rng.below(90) / 100;
    call.cacheWrite = rng.chance(30) ? std::min<int64_t>(call.input - call.cacheRead, rng.below(3'000)) : 0;
    call.reasoning = rng.chance(50) ? call.output * rng.below(60) / 100 : 0;
    return call;
}

// Gives bare fields without braces, so that the caller can add its own fields to the same object.
std::string copilotUsage(const CopilotCall& call) {
    return R"("model":")" + call.model + R"(","inputTokens":)" + n(call.input) + R"(,"outputTokens":)" +
           n(call.output) + R"(,"cacheReadTokens":)" + n(call.cacheRead) + R"(,"cacheWriteTokens":)" +
           n(call.cacheWrite) + R"(,"reasoningTokens":)" + n(call.reasoning);
}

} // namespace

// Returns the bytes of the event files written, a fork's included, but not those of
// workspace.yaml. With `everyShape` it writes two sessions a minute apart, the first with usage
// records, the second with sums alone.
int64_t copilotSession(const fs::path& home, Rng& rng, Truth& truth, int64_t start, int64_t bulk, bool everyShape) {
    int64_t written = 0;
    for (int shape = 0; shape < (everyShape ? 2 : 1); ++shape) {
        // Older versions wrote no usage records, only the sums at each exit.
        const bool records = everyShape ? shape == 0 : rng.chance(70);
        const std::string id = uuid(rng);
        std::string parent, out, copy;
        int64_t ms = start + shape * 60'000;
        out += copilotEvent("session.start", ms,
                            R"({"sessionId":")" + id +
                                R"(","version":1,"producer":"copilot-agent","copilotVersion":"1.0.80","startTime":")" +
                                iso(ms) + R"(","context":{"cwd":"/home/ana/app"}})",
                            rng, parent);
        const int calls = static_cast<int>(1 + bulk / 5'000);
        int segments = records ? 1 : static_cast<int>(1 + rng.below(3));
        if (everyShape && !records)
            segments = 3;
        // Changes only when the sums restart, so a resumed session's exits keep naming the first
        // start.
        int64_t sessionStart = ms;
        // Running sums for the whole session, kept across segments until a restart clears them.
        std::map<std::string, std::pair<int64_t, int64_t>> sums; // model: input, output
        std::vector<std::string> recordLines;
        int sequence = 0;
        for (int segment = 0; segment < segments; ++segment) {
            // What this segment alone spent, by model. If a model's first exit shows 10,000 in and
            // 500 out and the next 14,000 and 700, the truth gets 10,500 and then 4,200.
            std::map<std::string, int64_t> added;
            // With `everyShape` the third segment is sure to restart, whatever the draw.
            if (segment > 0 && (rng.chance(30) || (everyShape && segment == 2))) {
                // A version that started its counts again on resume.
                sums.clear();
                sessionStart = ms;
            }
            // Integer division can give 0, as for 2 calls over 3 segments; each segment still gets
            // one call.
            for (int c = 0; c < std::max(1, calls / segments); ++c) {
                std::string text;
                appendText(text, rng, 50 + rng.below(600));
                out +=
                    copilotEvent("user.message", ms, R"({"content":")" + text + R"(","attachments":[]})", rng, parent);
                ms += 1'000 + rng.below(20'000);
                const CopilotCall call = copilotCall(rng);
                appendText(text, rng, 100 + rng.below(1'500));
                // The message repeats the call's output tokens, which the usage record or the exit
                // sums hold too; the truth counts them once.
                out += copilotEvent("assistant.message", ms,
                                    R"({"messageId":")" + uuid(rng) + R"(","content":")" + text +
                                        R"(","toolRequests":[],"outputTokens":)" + n(call.output) + "}",
                                    rng, parent);
                // Summed with or without records, so a session with records also repeats its
                // totals at the exit.
                sums[call.model].first += call.input;
                sums[call.model].second += call.output;
                if (records) {
                    const std::string line = copilotEvent(
                        "session.usage_record", ms,
                        R"({"usage":{)" + copilotUsage(call) +
                            R"(,"cost":1,"initiator":"user","interactionType":"conversation","apiCallId":")" +
                            uuid(rng) +
                            R"(","copilotUsage":{"totalNanoAiu":120000},"accounting":{"sourceSessionId":")" + id +
                            R"(","sequence":)" + n(++sequence) + R"(,"usageId":")" + uuid(rng) + "\"}}}",
                        rng, parent);
                    out += line;
                    recordLines.push_back(line);
                    truth.count(copilot, ms, call.input + call.output);
                } else {
                    added[call.model] += call.input + call.output;
                }
                ms += 2'000 + rng.below(60'000);
            }
            std::string metrics;
            for (const auto& [model, sum] : sums) {
                if (!metrics.empty())
                    metrics += ',';
                metrics += '"' + model;
                metrics += R"(":{"requests":{"count":3,"cost":3},"usage":{"inputTokens":)" + n(sum.first) +
                           R"(,"outputTokens":)" + n(sum.second) +
                           R"(,"cacheReadTokens":0,"cacheWriteTokens":0,"reasoningTokens":0}})";
            }
            out += copilotEvent(
                "session.shutdown", ms,
                R"({"shutdownType":"routine","sessionStartTime":)" + n(sessionStart) +
                    R"(,"totalApiDurationMs":42000,"codeChanges":{"linesAdded":3,"linesRemoved":1,"filesModified":[]},"modelMetrics":{)" +
                    metrics + "}}",
                rng, parent);
            // Empty for a session with records, whose calls were counted one by one above.
            // Otherwise the growth is dated at the exit, before `ms` moves on.
            for (const auto& [model, tokens] : added)
                if (tokens > 0)
                    truth.count(copilot, ms, tokens);
            ms += 3'600'000 + rng.below(7'200'000);
        }
        const fs::path dir = home / "session-state" / id;
        writeFile(dir / "events.jsonl", out, ms, truth);
        writeQuietly(dir / "workspace.yaml", "id: " + id + "\ncwd: /home/ana/app\nsummary: fix the tests\n", ms);
        written += static_cast<int64_t>(out.size());
        if (records && (everyShape || rng.chance(15))) {
            // A session started from this one replays its usage records.
            std::string fork;
            // A chain of its own, so the fork's first event has a null parent.
            std::string forkParent;
            fork += copilotEvent("session.start", ms, R"({"sessionId":")" + uuid(rng) + R"(","version":1})", rng,
                                 forkParent);
            // Copied unchanged, with their old ids, dates and `sourceSessionId`, and not counted
            // again in the truth.
            for (const std::string& line : recordLines)
                fork += line;
            writeFile(home / "session-state" / uuid(rng) / "events.jsonl", fork, ms, truth);
            written += static_cast<int64_t>(fork.size());
        }
    }
    return written;
}

} // namespace generated
