// Amp, Qwen Code and Kimi CLI data in the shapes those tools write, with the truth of every
// answer.
//
// Amp: one pretty-printed object per thread, written whole; assistant messages whose usage is
// told the Anthropic way (uncached input, cache writes and reads apart) or the way other
// providers' calls are stored (no input, the uncached prompt where cache writes would be),
// cache fields that are null, a total input that is missing, a usage ledger whose figures leave
// the cache out, forked threads that copy their parent's answers, a temporary file left behind
// by a write.
// Qwen Code: JSON Lines sessions whose every call is told twice (the assistant record and a
// telemetry record with the same figures), sub-agent calls told only by telemetry, providers
// whose output holds the reasoning and Gemini's own whose total holds it, calls with only a
// total, archived sessions, branched sessions that copy their source's records, and the first
// versions' one-object form with "qwen" messages.
// Kimi CLI: wire logs with a protocol header (older ones without), status updates without
// usage, a sub-agent's updates wrapped in its parent's log and written again in its own, forked
// sessions that copy their source's lines, the model's context beside each log.
#include "generated_logs.h"

namespace generated {

namespace {

std::string orNull(int64_t value, bool null) { return null ? "null" : n(value); }

// ---------------------------------------------------------------- Amp

struct AmpAnswer {
    std::string json; // the message as the thread holds it
    int64_t ms = 0;
};

AmpAnswer ampAnswer(Rng& rng, int messageId, int64_t ms, Truth& truth) {
    static const char* const models[] = {"claude-sonnet-4-5", "claude-opus-4-5", "gpt-5.1", "gemini-3-pro-preview"};
    const int model = static_cast<int>(rng.below(4));
    const int64_t prompt = 2'000 + rng.below(150'000), output = 20 + rng.below(6'000);
    const int64_t cached = prompt * rng.below(95) / 100;
    std::string usage;
    bool missingTotal = false;
    if (model < 2) {
        const int64_t write = std::min<int64_t>(prompt - cached, rng.below(8'000));
        const int64_t uncached = prompt - cached - write;
        const bool nulls = rng.chance(10) && write == 0;
        missingTotal = rng.chance(10);
        usage = R"("inputTokens": )" + n(uncached) + R"(, "outputTokens": )" + n(output) +
                R"(, "cacheCreationInputTokens": )" + orNull(write, nulls) + R"(, "cacheReadInputTokens": )" +
                n(cached) + (missingTotal ? "" : R"(, "totalInputTokens": )" + n(prompt));
    } else {
        usage = R"("inputTokens": 0, "outputTokens": )" + n(output) + R"(, "cacheCreationInputTokens": )" +
                n(prompt - cached) + R"(, "cacheReadInputTokens": )" + n(cached) + R"(, "totalInputTokens": )" +
                n(prompt);
    }
    truth.count(amp, ms, prompt + output);
    AmpAnswer answer;
    answer.ms = ms;
    std::string text;
    appendText(text, rng, 100 + rng.below(2'000));
    answer.json = R"(    {
      "role": "assistant",
      "messageId": )" +
                  n(messageId) +
                  R"(,
      "content": [{"type": "text", "text": ")" +
                  text + R"("}],
      "state": {"type": "complete", "stopReason": "end_turn"},
      "usage": {"model": ")" +
                  models[model] + R"(", "maxInputTokens": 168000, )" + usage + R"(, "timestamp": ")" + iso(ms) +
                  R"(", "creditsSinceLastUserMessage": 0.42}
    })";
    return answer;
}

std::string ampThread(const std::string& id, int64_t created, const std::vector<std::string>& messages, bool ledger,
                      const std::string& ledgerEvents) {
    std::string out = "{\n  \"v\": " + n(static_cast<int64_t>(messages.size()) * 3) + ",\n  \"id\": \"" + id +
                      "\",\n  \"created\": " + n(created) +
                      ",\n  \"title\": \"Fix the parser\",\n  \"agentMode\": \"smart\",\n  \"messages\": [\n";
    for (size_t i = 0; i < messages.size(); ++i)
        out += messages[i] + (i + 1 < messages.size() ? ",\n" : "\n");
    out += "  ]";
    if (ledger)
        out += ",\n  \"usageLedger\": {\"events\": [" + ledgerEvents + "]}";
    return out + "\n}\n";
}

// ---------------------------------------------------------------- Qwen Code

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

// ---------------------------------------------------------------- Kimi CLI

struct KimiStep {
    int64_t other, read, creation, output;
    std::string usage() const {
        return R"({"input_other":)" + n(other) + R"(,"output":)" + n(output) + R"(,"input_cache_read":)" + n(read) +
               R"(,"input_cache_creation":)" + n(creation) + "}";
    }
    int64_t spent() const { return other + read + creation + output; }
};

KimiStep kimiStep(Rng& rng, int64_t context) {
    const int64_t read = context * rng.below(95) / 100;
    return {context - read + rng.below(2'000), read, rng.chance(15) ? rng.below(4'000) : 0, 10 + rng.below(4'000)};
}

std::string seconds(int64_t ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%" PRId64 ".%03" PRId64, ms / 1000, ms % 1000);
    return buf;
}

std::string kimiLine(int64_t ms, const std::string& type, const std::string& payload) {
    return R"({"timestamp":)" + seconds(ms) + R"(,"message":{"type":")" + type + R"(","payload":)" + payload + "}}\n";
}

std::string statusUpdate(const KimiStep& step, const std::string& messageId, int64_t context) {
    return R"({"context_usage":0.21,"context_tokens":)" + n(context) +
           R"(,"max_context_tokens":262144,"token_usage":)" + step.usage() + R"(,"message_id":")" + messageId +
           R"(","plan_mode":false,"mcp_status":null})";
}

} // namespace

int64_t ampThreads(const fs::path& data, Rng& rng, Truth& truth, int64_t start, int64_t bulk, bool everyShape) {
    const std::string id = "T-" + uuid(rng);
    const bool ledger = everyShape || rng.chance(30); // builds of early 2026 kept a usage ledger
    std::vector<std::string> messages;
    std::vector<AmpAnswer> answers;
    std::string ledgerEvents;
    int64_t ms = start, written = 0;
    int messageId = 0;
    const int turns = static_cast<int>(1 + bulk / 6'000);
    for (int t = 0; t < turns; ++t) {
        std::string prompt;
        appendText(prompt, rng, 40 + rng.below(400));
        messages.push_back(R"(    {"role": "user", "messageId": )" + n(messageId++) +
                           R"(, "content": [{"type": "text", "text": ")" + prompt + R"("}]})");
        const int steps = static_cast<int>(1 + rng.below(4));
        for (int k = 0; k < steps; ++k) {
            ms += 2'000 + rng.below(60'000);
            AmpAnswer answer = ampAnswer(rng, messageId++, ms, truth);
            messages.push_back(answer.json);
            answers.push_back(answer);
            // The ledger's figures leave the cache out: never the answer's whole spend.
            if (ledger)
                ledgerEvents +=
                    std::string(ledgerEvents.empty() ? "" : ", ") + R"({"id": ")" + hex(rng, 32) +
                    R"(", "timestamp": ")" + iso(ms + 40) +
                    R"(", "model": "claude-sonnet-4-5", "credits": 0.05, "tokens": {"input": 12, "output": 420}, "operationType": "inference", "fromMessageId": 0, "toMessageId": 1})";
        }
        if (rng.chance(20))
            messages.push_back(
                R"(    {"role": "info", "messageId": )" + n(messageId++) +
                R"(, "content": [{"type": "summary", "summary": {"type": "message", "summary": "tokens: 5000"}}]})");
        ms += 10'000 + rng.below(600'000);
    }
    const std::string thread = ampThread(id, start, messages, ledger, ledgerEvents);
    writeFile(data / "threads" / (id + ".json"), thread, ms, truth);
    written += static_cast<int64_t>(thread.size());
    if (everyShape || rng.chance(10)) {
        // A fork starts from a copy of the thread so far; its own answers come after.
        const size_t kept = std::max<size_t>(1, messages.size() / 2);
        std::vector<std::string> forked(messages.begin(), messages.begin() + static_cast<long>(kept));
        int64_t forkMs = ms + 60'000;
        forked.push_back(ampAnswer(rng, messageId++, forkMs, truth).json);
        const std::string forkId = "T-" + uuid(rng);
        const std::string copy = ampThread(forkId, forkMs, forked, false, "");
        writeFile(data / "threads" / (forkId + ".json"), copy, forkMs, truth);
        written += static_cast<int64_t>(copy.size());
    }
    if (everyShape)
        writeQuietly(data / "threads" / (id + ".json.amptmp"), thread.substr(0, thread.size() / 2), ms);
    return written;
}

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

int64_t kimiSession(const fs::path& share, Rng& rng, Truth& truth, int64_t start, int64_t bulk, bool everyShape) {
    const std::string session = uuid(rng);
    const fs::path dir = share / "sessions" / hex(rng, 32) / session;
    std::string wire = everyShape || rng.chance(70) ? R"({"type":"metadata","protocol_version":"1.10"})"
                                                      "\n"
                                                    : std::string();
    std::string context;
    std::vector<std::string> turnsWritten;
    int64_t ms = start, written = 0, tokens = 2'000;
    const int turns = static_cast<int>(1 + bulk / 4'000);
    for (int t = 0; t < turns; ++t) {
        std::string turn;
        std::string prompt;
        appendText(prompt, rng, 30 + rng.below(300));
        turn += kimiLine(ms, "TurnBegin", R"({"user_input":")" + prompt + R"("})");
        context += R"({"role":"user","content":")" + prompt + "\"}\n";
        const int steps = static_cast<int>(1 + rng.below(4));
        for (int k = 0; k < steps; ++k) {
            turn += kimiLine(ms, "StepBegin", R"({"n":)" + n(k + 1) + "}");
            ms += 2'000 + rng.below(40'000);
            const KimiStep step = kimiStep(rng, tokens);
            // The context grows until it is compressed.
            tokens = tokens > 200'000 ? 30'000 : tokens + step.output + 500;
            truth.count(kimi, ms, step.spent());
            std::string text;
            appendText(text, rng, 60 + rng.below(1'500));
            turn += kimiLine(ms - 500, "ContentPart", R"({"type":"text","text":")" + text + R"("})");
            turn += kimiLine(ms, "StatusUpdate", statusUpdate(step, "chatcmpl-" + hex(rng, 24), tokens));
            context += R"({"role":"assistant","content":")" + text + "\"}\n" + R"({"role":"_usage","token_count":)" +
                       n(tokens) + "}\n";
        }
        // A status change without usage.
        turn += kimiLine(ms + 10, "StatusUpdate",
                         R"({"context_usage":0.3,"token_usage":null,"message_id":null,"plan_mode":true})");
        if (everyShape || rng.chance(15)) {
            // A sub-agent: its updates wrapped in this log, and again in its own.
            const std::string agent = "a" + hex(rng, 8);
            std::string own = R"({"type":"metadata","protocol_version":"1.10"})"
                              "\n";
            for (int k = 0; k < 2; ++k) {
                ms += 3'000;
                const KimiStep step = kimiStep(rng, 3'000);
                truth.count(kimi, ms, step.spent());
                const std::string update = statusUpdate(step, "chatcmpl-" + hex(rng, 24), 3'000);
                turn += kimiLine(ms, "SubagentEvent",
                                 R"({"parent_tool_call_id":"tool_1","agent_id":")" + agent +
                                     R"(","subagent_type":"coder","event":{"type":"StatusUpdate","payload":)" + update +
                                     "}}");
                own += kimiLine(ms, "StatusUpdate", update);
            }
            writeFile(dir / "subagents" / agent / "wire.jsonl", own, ms, truth);
            written += static_cast<int64_t>(own.size());
        }
        turn += kimiLine(ms + 20, "TurnEnd", "{}");
        wire += turn;
        turnsWritten.push_back(turn);
        ms += 5'000 + rng.below(400'000);
    }
    writeFile(dir / "wire.jsonl", wire, ms, truth);
    writeQuietly(dir / "context.jsonl", context, ms);
    written += static_cast<int64_t>(wire.size() + context.size());
    if (everyShape || rng.chance(8)) {
        // A fork copies the lines of its source's first turns.
        std::string fork = R"({"type":"metadata","protocol_version":"1.10"})"
                           "\n";
        for (size_t i = 0; i < (turnsWritten.size() + 1) / 2; ++i)
            fork += turnsWritten[i];
        ms += 30'000;
        const KimiStep step = kimiStep(rng, tokens);
        truth.count(kimi, ms, step.spent());
        fork += kimiLine(ms, "StatusUpdate", statusUpdate(step, "chatcmpl-" + hex(rng, 24), tokens));
        writeFile(dir.parent_path() / uuid(rng) / "wire.jsonl", fork, ms, truth);
        written += static_cast<int64_t>(fork.size());
    }
    return written;
}

} // namespace generated

namespace generated {

namespace {

// ---------------------------------------------------------------- Cline, Roo Code, Kilo Code

// One API request's figures as the agents store them, and what it truly processed.
struct AgentRequest {
    std::string text;      // the JSON the entry's text holds, escaped for a JSON string
    std::string modelInfo; // Cline's provider note, or empty
    int64_t spent = 0;
};

std::string escaped(const std::string& json) {
    std::string out;
    for (char c : json) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// Cline names its provider (from 3.37): Anthropic's and OpenRouter's input leaves the cache
// out; an OpenAI-compatible one's is the whole prompt, its "cache writes" the uncached part.
// Roo Code and Kilo Code now tell the whole input whatever the protocol. Without a provider,
// Anthropic-style figures still show it: their cache exceeds their input.
AgentRequest agentRequest(Rng& rng, App app, int64_t context) {
    const int64_t prompt = context + rng.below(3'000), output = 30 + rng.below(3'000);
    const int64_t read = prompt * rng.below(95) / 100;
    const int64_t write = rng.chance(30) ? std::min<int64_t>(prompt - read, rng.below(6'000)) : 0;
    const int64_t uncached = prompt - read - write;
    std::string request;
    appendText(request, rng, 100 + rng.below(1'500));
    const std::string head = R"({"request":")" + request + R"(\n\nLoading...")";
    AgentRequest r;
    r.spent = prompt + output;
    const int style = static_cast<int>(rng.below(4));
    if (app == cline && style < 2) {
        r.modelInfo = style == 0
                          ? R"("modelInfo":{"providerId":"anthropic","modelId":"claude-sonnet-4-5","mode":"act"},)"
                          : R"("modelInfo":{"providerId":"openrouter","modelId":"x-ai/grok-4","mode":"act"},)";
        r.text = head + R"(,"tokensIn":)" + n(uncached) + R"(,"tokensOut":)" + n(output) + R"(,"cacheWrites":)" +
                 n(write) + R"(,"cacheReads":)" + n(read) + R"(,"cost":0.0123})";
    } else if (app == cline && style == 2) {
        r.modelInfo = R"("modelInfo":{"providerId":"openai","modelId":"gpt-5.1","mode":"act"},)";
        r.text = head + R"(,"tokensIn":)" + n(prompt) + R"(,"tokensOut":)" + n(output) + R"(,"cacheWrites":)" +
                 n(prompt - read) + R"(,"cacheReads":)" + n(read) + R"(,"cost":0.01})";
    } else if (app == cline) {
        // An older Cline: no provider, Anthropic's figures with a cache larger than the input.
        const int64_t cachedRead = std::max<int64_t>(read, uncached + 1);
        r.spent = uncached + cachedRead + write + output;
        r.text = head + R"(,"tokensIn":)" + n(uncached) + R"(,"tokensOut":)" + n(output) + R"(,"cacheWrites":)" +
                 n(write) + R"(,"cacheReads":)" + n(cachedRead) + R"(,"cost":0.02})";
    } else {
        r.text = head + R"(,"tokensIn":)" + n(prompt) + R"(,"tokensOut":)" + n(output) + R"(,"cacheWrites":)" +
                 n(write) + R"(,"cacheReads":)" + n(read) + R"(,"cost":0.03,"apiProtocol":")" +
                 (style < 2 ? "anthropic" : "openai") + R"("})";
    }
    return r;
}

std::string agentEntry(int64_t ts, const std::string& say, const std::string& text, const std::string& extra = "") {
    return R"({"ts":)" + n(ts) + R"(,"type":"say","say":")" + say + R"(","text":")" + text + "\"," + extra +
           R"("conversationHistoryIndex":3})";
}

} // namespace

int64_t agentTasks(const fs::path& tasks, App app, Rng& rng, Truth& truth, int64_t start, int64_t bulk, bool everyShape,
                   std::string* taskId) {
    // Cline names a task by its start in milliseconds, Roo Code and Kilo Code by a UUID.
    const std::string id = app == cline ? n(start + rng.below(1000)) : uuid(rng);
    if (taskId)
        *taskId = id;
    std::vector<std::string> entries;
    int64_t ms = start, context = 8'000;
    std::string prompt;
    appendText(prompt, rng, 50 + rng.below(400));
    entries.push_back(agentEntry(ms, "task", prompt));
    int64_t deletedIn = 0, deletedOut = 0;
    const int requests = static_cast<int>(1 + bulk / 5'000);
    for (int k = 0; k < requests; ++k) {
        ms += 1'000 + rng.below(30'000);
        const AgentRequest request = agentRequest(rng, app, context);
        context = context > 150'000 ? 20'000 : context + 2'000 + rng.below(6'000);
        entries.push_back(agentEntry(ms, "api_req_started", escaped(request.text), request.modelInfo));
        truth.count(app, ms, request.spent);
        std::string answer;
        appendText(answer, rng, 80 + rng.below(2'000));
        entries.push_back(agentEntry(ms + 900, "text", answer));
        if (rng.chance(20))
            entries.push_back(
                agentEntry(ms + 950, "tool",
                           escaped(R"({"tool":"readFile","path":"usage.json","content":"{\"tokensIn\":999}"})")));
        deletedIn += 100, deletedOut += 10;
    }
    if (everyShape || rng.chance(10)) {
        // A checkpoint restored: the requests it removed are summed in one entry, already
        // counted while they were there.
        entries.push_back(agentEntry(ms + 2'000, app == cline ? "deleted_api_reqs" : "api_req_deleted",
                                     escaped(R"({"tokensIn":)" + n(deletedIn) + R"(,"tokensOut":)" + n(deletedOut) +
                                             R"(,"cacheWrites":0,"cacheReads":0,"cost":0.5})")));
    }
    if (app == cline && (everyShape || rng.chance(10)))
        entries.push_back(
            agentEntry(ms + 3'000, "subagent", escaped(R"({"items":[{"inputTokens":5000,"outputTokens":100}]})")));
    // The request still streaming when the editor closed: its placeholder has no figures.
    entries.push_back(agentEntry(ms + 5'000, "api_req_started", escaped(R"({"request":"go on\n\nLoading..."})")));
    std::string out = "[";
    for (size_t i = 0; i < entries.size(); ++i)
        out += (i ? "," : "") + entries[i];
    out += "]";
    const fs::path folder = tasks / id;
    writeFile(folder / "ui_messages.json", out, ms, truth);
    writeQuietly(
        folder / "api_conversation_history.json",
        R"([{"role":"user","content":[{"type":"text","text":"hi"}]},{"role":"assistant","content":[],"metrics":{"tokens":{"prompt":5,"completion":1}}}])",
        ms);
    writeQuietly(folder / "task_metadata.json", R"({"files_in_context":[],"model_usage":[]})", ms);
    if (everyShape)
        writeQuietly(folder / ("ui_messages.json.tmp." + n(ms) + ".ab12.json"), out.substr(0, out.size() / 2), ms);
    return static_cast<int64_t>(out.size());
}

int64_t clineSession(const fs::path& data, Rng& rng, Truth& truth, int64_t start, int64_t bulk) {
    // Cline 4 keeps a session's messages with their metrics; the input is whole.
    const std::string id = n(start) + "_" + hex(rng, 5);
    std::string messages;
    int64_t ms = start, context = 6'000;
    const int turns = static_cast<int>(1 + bulk / 4'000);
    for (int t = 0; t < turns; ++t) {
        messages += std::string(messages.empty() ? "" : ",") + R"({"id":")" + uuid(rng) +
                    R"(","role":"user","content":[{"type":"text","text":"fix it"}],"ts":)" + n(ms) + "}";
        ms += 2'000 + rng.below(40'000);
        const int64_t input = context + rng.below(3'000), output = 20 + rng.below(2'000);
        context = context > 150'000 ? 20'000 : input + output;
        const int64_t read = input * rng.below(90) / 100;
        truth.count(cline, ms, input + output);
        messages += R"(,{"id":")" + uuid(rng) +
                    R"(","role":"assistant","content":[{"type":"text","text":"done"}],"ts":)" + n(ms) +
                    R"(,"modelInfo":{"id":"claude-sonnet-4-5","provider":"anthropic"},"metrics":{"inputTokens":)" +
                    n(input) + R"(,"outputTokens":)" + n(output) + R"(,"cacheReadTokens":)" + n(read) +
                    R"(,"cacheWriteTokens":0,"cost":0.02}})";
        ms += 5'000 + rng.below(200'000);
    }
    const std::string out = R"({"version":1,"updated_at":")" + iso(ms) + R"(","agent":"cline","sessionId":")" + id +
                            R"(","messages":[)" + messages + "]}";
    writeFile(data / "sessions" / id / (id + ".messages.json"), out, ms, truth);
    return static_cast<int64_t>(out.size());
}

int64_t resumedClineTask(const fs::path& data, Rng& rng, Truth& truth, int64_t start, int64_t bulk) {
    // An older task, resumed by Cline 4 as a session of the same id: its last old answer carries
    // the task's whole total (marked with an unknown provider only when the task knew its model),
    // then comes the legacy warning, then the resumed task's own answers.
    std::string id;
    const int64_t written = agentTasks(data / "tasks", cline, rng, truth, start, bulk, false, &id);
    const std::string carried =
        rng.chance(50) ? R"(,"modelInfo":{"id":"unknown","provider":"unknown"})" : std::string();
    const int64_t resumed = start + 3'600'000;
    const int64_t input = 2'000 + rng.below(50'000), output = 10 + rng.below(2'000);
    truth.count(cline, resumed, input + output);
    const std::string out =
        R"({"version":1,"sessionId":")" + id + R"(","messages":[{"id":"u0","role":"user","content":"fix the build"},)" +
        R"({"id":"a0","role":"assistant","content":"done")" + carried +
        R"(,"metrics":{"inputTokens":900000,"outputTokens":9000}},)" +
        R"({"id":"w","role":"user","content":"Warning: this is a legacy conversation, which means tool names may have changed. Please use the most up-to-date tools you are aware of."},)" +
        R"({"id":"a1","role":"assistant","ts":)" + n(resumed) +
        R"(,"modelInfo":{"id":"claude-sonnet-4-5","provider":"anthropic"},"metrics":{"inputTokens":)" + n(input) +
        R"(,"outputTokens":)" + n(output) + R"(,"cacheReadTokens":0,"cacheWriteTokens":0}}]})";
    writeFile(data / "sessions" / id / (id + ".messages.json"), out, start, truth);
    return written + static_cast<int64_t>(out.size());
}

} // namespace generated
