#include "AssistantLogFormats.h"

#include "LogValues.h"
#include "model/DecimalText.h"

namespace burnboard {

namespace {

using simdjson::dom::element;
using simdjson::dom::object;

std::int64_t counter(object usage, std::string_view key) {
    element value;
    if (usage[key].get(value) != simdjson::SUCCESS)
        return 0;
    const auto n = logvalues::integerValue(value);
    return n && *n > 0 ? *n : 0;
}

std::string_view text(object o, std::string_view key) {
    std::string_view value;
    if (o[key].get_string().get(value) != simdjson::SUCCESS)
        return {};
    return value;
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
            if (m_parser.parse(line.data(), line.size(), false).get_object().get(root) != simdjson::SUCCESS)
                return;
            if (text(root, "type") != "assistant")
                return;
            const auto msecs = logvalues::isoDateTime(text(root, "timestamp"));
            object message, usage;
            if (!msecs || root["message"].get_object().get(message) != simdjson::SUCCESS ||
                message["usage"].get_object().get(usage) != simdjson::SUCCESS)
                return;
            out.knownFormat = true;
            std::int64_t tokens = 0;
            for (std::string_view key :
                 {"input_tokens", "output_tokens", "cache_creation_input_tokens", "cache_read_input_tokens"})
                tokens = saturatingAdd(tokens, counter(usage, key));
            if (tokens < 1) // error placeholders carry zeros
                return;
            ResponseUsage response{{}, *msecs, tokens};
            const std::string_view id = text(message, "id");
            if (!id.empty()) {
                // Without a request id (some cloud providers) the message id alone names it.
                response.key =
                    ResponseKeyBuilder().add(std::string_view("claude")).add(id).add(text(root, "requestId")).key();
            }
            out.responses.push_back(response);
        },
        out.readTo);
    out.readTo = m_lines.endOfCompleteLines();
    return ok;
}

} // namespace burnboard
