// Qwen Code sessions: ROOT/qwen/projects/<folder>/chats and tmp/<hash>/chats (linked as ~/.qwen),
// qwen-env/projects ($QWEN_HOME).
// Shapes: JSON Lines sessions whose every call is told twice (the assistant record and a
// telemetry record with the same figures), sub-agent calls told only by telemetry, providers
// whose output holds the reasoning and Gemini's own whose total holds it, calls with only a
// total, archived sessions, branched sessions that copy their source's records, and the first
// versions' one-object form with "qwen" messages.
// Truth: each model call once, input and output with reasoning.
#include "generated_logs.h"

#include <algorithm>

namespace generated {

namespace {

struct QwenCall {
    int64_t prompt, candidates, cached, thoughts, total;
    bool totalOnly = false;
    std::string metadata() const {
        if (totalOnly)
            return R"({"totalTokenCount":)" + n(total) + "}";
        return R"({"promptTokenCount":)" + n(prompt) + R"(,"candidatesTokenCount":)" + n(candidates) +
               R"(,"totalTokenCount":)" + n(total) + R"(,"cachedContentTokenCount":)" + n(cached) +
               R"(,"thoughtsTokenCount":)" + n(thoughts) + "}";
    }
    std::string telemetry() const {
        if (totalOnly)
            return R"("total_token_count":)" + n(total);
        return R"("input_token_count":)" + n(prompt) + R"(,"output_token_count":)" + n(candidates) +
               R"(,"cached_content_token_count":)" + n(cached) + R"(,"thoughts_token_count":)" + n(thoughts) +
               R"(,"tool_token_count":0,"total_token_count":)" + n(total);
    }
};

// Most providers' output holds the reasoning; Gemini's own reports it apart, in the total.
QwenCall qwenCall(Rng& rng, int64_t context) {
    QwenCall call{context + rng.below(4'000), 20 + rng.below(3'000), 0, 0, 0};
    call.cached = call.prompt * rng.below(90) / 100;
    const bool geminiNative = rng.chance(20);
    call.thoughts = rng.chance(40) ? (geminiNative ? rng.below(2'000) : call.candidates * rng.below(50) / 100) : 0;
    call.total = call.prompt + call.candidates + (geminiNative ? call.thoughts : 0);
    call.totalOnly = rng.chance(3);
    return call;
}

// The context grows by each answer until the session compresses it.
int64_t nextContext(const QwenCall& call) {
    const int64_t next = call.prompt + call.candidates;
    return next > 160'000 ? 20'000 : next;
}

std::string qwenRecord(const std::string& type, const std::string& session, const std::string& uuid,
                       std::string& parent, int64_t ms, const std::string& rest) {
    std::string line = R"({"uuid":")" + uuid + R"(","parentUuid":)" + (parent.empty() ? "null" : "\"" + parent + "\"") +
                       R"(,"sessionId":")" + session + R"(","timestamp":")" + iso(ms) + R"(","type":")" + type +
                       R"(","cwd":"/home/ana/src/app","version":"0.24.4")" + rest + "}\n";
    parent = uuid;
    return line;
}

} // namespace

int64_t qwenSession(const fs::path& home, Rng& rng, Truth& truth, int64_t start, int64_t bulk, bool everyShape) {
    const std::string session = uuid(rng);
    int64_t ms = start, written = 0;
    if (everyShape || rng.chance(10)) {
        // The first versions: one object per session, rewritten whole, in the Gemini style.
        std::string messages;
        const int turns = static_cast<int>(1 + bulk / 12'000);
        int64_t context = 2'000;
        for (int t = 0; t < turns; ++t) {
            messages += std::string(messages.empty() ? "" : ",\n") + R"(    {"id":")" + uuid(rng) +
                        R"(","timestamp":")" + iso(ms) + R"(","type":"user","content":"fix it"})";
            ms += 3'000 + rng.below(50'000);
            const QwenCall call = qwenCall(rng, context);
            context = nextContext(call);
            messages += ",\n" + std::string(R"(    {"id":")") + uuid(rng) + R"(","timestamp":")" + iso(ms) +
                        R"(","type":"qwen","content":"done","model":"qwen3-coder-plus","tokens":{"input":)" +
                        n(call.prompt) + R"(,"output":)" + n(call.candidates) + R"(,"cached":)" + n(call.cached) +
                        R"(,"thoughts":0,"tool":0,"total":)" + n(call.prompt + call.candidates) + "}}";
            truth.count(qwen, ms, call.prompt + call.candidates);
            ms += 5'000 + rng.below(300'000);
        }
        const std::string out = "{\n  \"sessionId\": \"" + session + "\",\n  \"projectHash\": \"" + hex(rng, 64) +
                                "\",\n  \"startTime\": \"" + iso(start) + "\",\n  \"lastUpdated\": \"" + iso(ms) +
                                "\",\n  \"messages\": [\n" + messages + "\n  ]\n}\n";
        writeFile(home / "tmp" / hex(rng, 64) / "chats" / ("session-" + iso(start).substr(0, 16) + ".json"), out, ms,
                  truth);
        if (!everyShape)
            return static_cast<int64_t>(out.size());
        written += static_cast<int64_t>(out.size());
        ms = start;
    }
    std::string out, parent;
    std::vector<std::string> records;
    int64_t context = 3'000;
    const int turns = static_cast<int>(1 + bulk / 5'000);
    for (int t = 0; t < turns; ++t) {
        std::string prompt;
        appendText(prompt, rng, 30 + rng.below(300));
        records.push_back(qwenRecord("user", session, uuid(rng), parent, ms,
                                     R"(,"message":{"role":"user","parts":[{"text":")" + prompt + R"("}]})"));
        const int calls = static_cast<int>(1 + rng.below(4));
        for (int k = 0; k < calls; ++k) {
            ms += 2'000 + rng.below(40'000);
            const QwenCall call = qwenCall(rng, context);
            context = nextContext(call);
            truth.count(qwen, ms, std::max(call.total, call.prompt + call.candidates));
            std::string text;
            appendText(text, rng, 80 + rng.below(1'500));
            // The record is written when the answer is kept; the telemetry as the call ends,
            // sometimes the one first, sometimes the other.
            const std::string assistant =
                qwenRecord("assistant", session, uuid(rng), parent, ms + 5,
                           R"(,"model":"qwen3-coder-plus","message":{"role":"model","parts":[{"text":")" + text +
                               R"("}]},"usageMetadata":)" + call.metadata() + R"(,"contextWindowSize":131072)");
            const std::string telemetry = qwenRecord(
                "system", session, uuid(rng), parent, ms,
                R"(,"subtype":"ui_telemetry","systemPayload":{"uiEvent":{"event.name":"api_response","event.timestamp":")" +
                    iso(ms) + R"(","response_id":"chatcmpl-)" + hex(rng, 20) +
                    R"(","model":"qwen3-coder-plus","duration_ms":4100,)" + call.telemetry() + R"(,"prompt_id":")" +
                    hex(rng, 12) + R"(","auth_type":"openai"}})");
            if (rng.chance(50)) {
                records.push_back(assistant);
                records.push_back(telemetry);
            } else {
                records.push_back(telemetry);
                records.push_back(assistant);
            }
            if (rng.chance(30))
                records.push_back(qwenRecord(
                    "tool_result", session, uuid(rng), parent, ms + 900,
                    R"(,"toolCallResult":{"callId":"c1","resultDisplay":"{\"usageMetadata\":{\"promptTokenCount\":99999}}"})"));
        }
        if (everyShape || rng.chance(15)) {
            // A sub-agent's calls: told only by telemetry, in the same session.
            const QwenCall call = qwenCall(rng, 1'500);
            ms += 1'000;
            truth.count(qwen, ms, std::max(call.total, call.prompt + call.candidates));
            records.push_back(qwenRecord(
                "system", session, uuid(rng), parent, ms,
                R"(,"subtype":"ui_telemetry","systemPayload":{"uiEvent":{"event.name":"api_response","response_id":"chatcmpl-)" +
                    hex(rng, 20) + R"(","model":"qwen3-coder-plus",)" + call.telemetry() +
                    R"(,"prompt_id":"p1","subagent_name":"explorer"}})"));
        }
        ms += 5'000 + rng.below(400'000);
    }
    for (const std::string& record : records)
        out += record;
    const fs::path project = home / "projects" / "-home-ana-src-app" / "chats";
    const bool archived = rng.chance(10);
    writeFile(project / (archived ? "archive/" : "") / (session + ".jsonl"), out, ms, truth);
    writeQuietly(project / (session + ".worktree.json"), R"({"path":"/home/ana/src/app","tokens":1234})", ms);
    written += static_cast<int64_t>(out.size());
    if (everyShape || rng.chance(10)) {
        // A branch starts with its source's records, each marked as copied, then its own.
        const std::string branch = uuid(rng);
        std::string copy;
        for (size_t i = 0; i < records.size() / 2; ++i) {
            std::string record = records[i];
            record.insert(record.size() - 2, R"(,"forkedFrom":{"sessionId":")" + session + R"(","messageUuid":"x"})");
            copy += record;
        }
        std::string branchParent;
        const QwenCall call = qwenCall(rng, context);
        ms += 60'000;
        truth.count(qwen, ms, std::max(call.total, call.prompt + call.candidates));
        copy += qwenRecord("assistant", branch, uuid(rng), branchParent, ms,
                           R"(,"model":"qwen3-coder-plus","message":{"role":"model","parts":[]},"usageMetadata":)" +
                               call.metadata());
        writeFile(project / (branch + ".jsonl"), copy, ms, truth);
        written += static_cast<int64_t>(copy.size());
    }
    return written;
}

} // namespace generated
