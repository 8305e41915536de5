#include "AssistantLogFormats.h"

#include "LogValues.h"
#include "model/DecimalText.h"

namespace burnboard {

namespace {

using logvalues::counter;
using logvalues::text;
using simdjson::dom::element;
using simdjson::dom::object;

// The input is told without its cache reads and writes, the output with its reasoning.
std::int64_t spent(object usage) {
    std::int64_t tokens = 0;
    for (std::string_view key : {"input", "cacheRead", "cacheWrite", "output"})
        tokens = saturatingAdd(tokens, counter(usage, key));
    return tokens;
}

// Where an entry keeps the usage of a model call: an answer's (or a tool's that called a model)
// in its message; a compaction's, a branch summary's and a usage entry's in the entry itself.
bool usageOf(object entry, std::string_view type, object& usage) {
    if (type == "message") {
        object message;
        return entry["message"].get_object().get(message) == simdjson::SUCCESS &&
               message["usage"].get_object().get(usage) == simdjson::SUCCESS;
    }
    if (type == "compaction" || type == "branch_summary" || type == "usage")
        return entry["usage"].get_object().get(usage) == simdjson::SUCCESS;
    return false;
}

} // namespace

bool PiLogFormat::read(const std::string& path, std::int64_t fallbackMsecs, FileResponses& out) {
    // A session header first, then one entry per line, appended as the session goes on.
    const bool ok = m_lines.forEachLine(
        path,
        [&](std::string_view line) {
            const bool usage = line.find("\"usage\"") != std::string_view::npos;
            if (!usage && (out.knownFormat || line.find("\"type\"") == std::string_view::npos))
                return;
            object entry;
            if (!parseObject(line, entry))
                return;
            const std::string_view type = text(entry, "type");
            if (type == "session" && !text(entry, "cwd").empty())
                out.knownFormat = true;
            object figures;
            if (!usage || !usageOf(entry, type, figures))
                return;
            const std::int64_t tokens = spent(figures);
            if (tokens < 1)
                return;
            const std::string_view when = text(entry, "timestamp");
            ResponseUsage response{{}, logvalues::isoDateTime(when).value_or(fallbackMsecs), tokens};
            // A fork or a clone copies entries into a new session with their ids and times: both
            // name the call wherever it is copied. An entry without an id counts where it lies.
            if (const std::string_view id = text(entry, "id"); !id.empty() && !when.empty())
                response.key = ResponseKeyBuilder().add(std::string_view("pi")).add(type).add(id).add(when).key();
            out.responses.push_back(response);
        },
        out.readTo);
    out.readTo = m_lines.endOfCompleteLines();
    return ok;
}

} // namespace burnboard
