#include "AssistantLogFormats.h"

#include "LogValues.h"
#include "model/DecimalText.h"

namespace burnboard {

namespace {

using logvalues::counter;
using logvalues::text;
using simdjson::dom::element;
using simdjson::dom::object;

// Input, output, cache writes and cache reads: every token the model processed.
std::int64_t spent(object usage) {
    std::int64_t tokens = 0;
    for (std::string_view key :
         {"input_tokens", "output_tokens", "cache_creation_input_tokens", "cache_read_input_tokens"})
        tokens = saturatingAdd(tokens, counter(usage, key));
    return tokens;
}

// A call made beside the conversation (a compaction) is recorded as an attachment: what was
// sent, then what came back, with its usage but no message id; the line's own id names it.
void readModelCall(object root, FileResponses& out) {
    object attachment, came, usage;
    if (root["attachment"].get_object().get(attachment) != simdjson::SUCCESS ||
        text(attachment, "type") != "model_call")
        return;
    out.knownFormat = true;
    const auto msecs = logvalues::isoDateTime(text(root, "timestamp"));
    const std::string_view uuid = text(root, "uuid");
    if (!msecs || uuid.empty() || attachment["came"].get_object().get(came) != simdjson::SUCCESS ||
        came["usage"].get_object().get(usage) != simdjson::SUCCESS)
        return;
    const std::int64_t tokens = spent(usage);
    if (tokens < 1)
        return;
    out.responses.push_back(
        {ResponseKeyBuilder().add(std::string_view("claude-call")).add(uuid).key(), *msecs, tokens});
}

} // namespace

bool ClaudeCodeLogFormat::read(const std::string& path, std::int64_t, FileResponses& out) {
    const bool ok = m_lines.forEachLine(
        path,
        [&](std::string_view line) {
            // Most lines (prompts, tool output) carry no usage at all: skip them unparsed.
            if (line.find("\"usage\"") == std::string_view::npos)
                return;
            object root;
            if (!parseObject(line, root))
                return;
            if (text(root, "type") == "attachment") {
                readModelCall(root, out);
                return;
            }
            if (text(root, "type") != "assistant")
                return;
            const auto msecs = logvalues::isoDateTime(text(root, "timestamp"));
            object message, usage;
            if (!msecs || root["message"].get_object().get(message) != simdjson::SUCCESS ||
                message["usage"].get_object().get(usage) != simdjson::SUCCESS)
                return;
            out.knownFormat = true;
            std::int64_t tokens = spent(usage);
            // The top level is the executor's: its own passes are listed as "message" iterations
            // and never add, while another model's pass (an advisor's) is billed apart.
            simdjson::dom::array iterations;
            if (usage["iterations"].get_array().get(iterations) == simdjson::SUCCESS) {
                for (element entry : iterations) {
                    object iteration;
                    if (entry.get_object().get(iteration) != simdjson::SUCCESS)
                        continue;
                    const std::string_view type = text(iteration, "type");
                    if (!type.empty() && type != "message")
                        tokens = saturatingAdd(tokens, spent(iteration));
                }
            }
            if (tokens < 1) // error placeholders carry zeros
                return;
            ResponseUsage response{{}, *msecs, tokens};
            // The message id names the response: a side question (/btw) replays its session's
            // responses under new request ids, and a resumed session copies them.
            const std::string_view id = text(message, "id");
            if (!id.empty())
                response.key = ResponseKeyBuilder().add(std::string_view("claude")).add(id).key();
            out.responses.push_back(response);
        },
        out.readTo);
    out.readTo = m_lines.endOfCompleteLines();
    return ok;
}

} // namespace burnboard
