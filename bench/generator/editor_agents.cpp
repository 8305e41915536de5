// The VS Code agents' tasks: ROOT/vscode/Code (and VSCodium)/User/globalStorage/<extension>/tasks/
// <id>/ui_messages.json (linked as ~/.config/Code and ~/.config/VSCodium) for Cline, Roo Code and
// Kilo Code; Cline's own ROOT/cline-data/tasks and sessions ($CLINE_DATA_DIR).
// Shapes: api_req_started entries whose figures are JSON inside their text, updated in place as
// the request streams; inputs that leave the cache out or hold it, by provider and release;
// Cline 4 sessions with metrics per message, and an older task resumed as one.
// Truth: each API request once, its whole input and output.
#include "generated_logs.h"

#include <algorithm>

namespace generated {

namespace {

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
