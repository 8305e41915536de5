#include "AssistantLogFormats.h"

#include "LogValues.h"
#include "model/DecimalText.h"

#include <algorithm>

namespace burnboard {

namespace {

using logvalues::counter;
using logvalues::text;
using simdjson::dom::object;

// One model call's figures under the names of the record that tells them.
struct Figures {
    std::int64_t prompt = 0;
    std::int64_t candidates = 0;
    std::int64_t cached = 0;
    std::int64_t total = 0;
};

// The prompt includes the cache reads; the output holds the reasoning on most providers and
// not on Gemini's own, where the total holds it. So the total counts, or the prompt and the
// output where it is missing; adding the thoughts would count them twice.
void addCall(std::string_view session, const Figures& f, std::string_view timestamp, std::int64_t fallbackMsecs,
             FileResponses& out) {
    const std::int64_t tokens = std::max(f.total, saturatingAdd(f.prompt, f.candidates));
    if (tokens < 1)
        return;
    ResponseUsage response{{}, logvalues::isoDateTime(timestamp).value_or(fallbackMsecs), tokens};
    // The assistant record and the telemetry record of a call copy the same figures, and a
    // call's prompt (the whole context so far) is never the same twice in a session.
    response.key = ResponseKeyBuilder()
                       .add(std::string_view("qwen-call"))
                       .add(session)
                       .add(f.prompt)
                       .add(f.candidates)
                       .add(f.cached)
                       .add(f.total)
                       .key();
    out.responses.push_back(response);
}

// Named "qwen-code.api_response" by the releases that write it; the bare name by none seen yet.
bool isApiResponse(std::string_view name) { return name == "api_response" || name.ends_with(".api_response"); }

} // namespace

bool QwenLogFormat::read(const std::string& path, std::int64_t fallbackMsecs, FileResponses& out) {
    if (std::string_view(path).ends_with(".json")) {
        // Beside the sessions lie sidecars (a worktree's, a title's) that hold no usage: a
        // chats folder is Qwen's own, so nothing in it is left to the generic parser's guess.
        const bool ok = m_older.read(path, fallbackMsecs, out);
        out.knownFormat = ok;
        return ok;
    }
    // One record per line: user, assistant (with the call's usage), tool result, or system
    // (a telemetry record of every call, sub-agents' too).
    const bool ok = m_lines.forEachLine(
        path,
        [&](std::string_view line) {
            const bool usage = line.find("\"usageMetadata\"") != std::string_view::npos ||
                               line.find("api_response\"") != std::string_view::npos;
            if (!usage && (out.knownFormat || line.find("\"sessionId\"") == std::string_view::npos))
                return;
            object root;
            if (!parseObject(line, root))
                return;
            const std::string_view type = text(root, "type");
            const std::string_view session = text(root, "sessionId");
            if (session.empty() || text(root, "uuid").empty())
                return;
            out.knownFormat = true;
            // A branched session starts with copies of its source's records.
            if (!usage || root["forkedFrom"].error() == simdjson::SUCCESS)
                return;
            object metadata;
            if (type == "assistant" && root["usageMetadata"].get_object().get(metadata) == simdjson::SUCCESS) {
                addCall(session,
                        {counter(metadata, "promptTokenCount"), counter(metadata, "candidatesTokenCount"),
                         counter(metadata, "cachedContentTokenCount"), counter(metadata, "totalTokenCount")},
                        text(root, "timestamp"), fallbackMsecs, out);
                return;
            }
            object payload, event;
            if (type != "system" || text(root, "subtype") != "ui_telemetry" ||
                root["systemPayload"].get_object().get(payload) != simdjson::SUCCESS ||
                payload["uiEvent"].get_object().get(event) != simdjson::SUCCESS ||
                !isApiResponse(text(event, "event.name")))
                return;
            addCall(session,
                    {counter(event, "input_token_count"), counter(event, "output_token_count"),
                     counter(event, "cached_content_token_count"), counter(event, "total_token_count")},
                    text(root, "timestamp"), fallbackMsecs, out);
        },
        out.readTo);
    out.readTo = m_lines.endOfCompleteLines();
    return ok;
}

} // namespace burnboard
