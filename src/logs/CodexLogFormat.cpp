#include "AssistantLogFormats.h"

#include "LogValues.h"
#include "model/DecimalText.h"

#include <optional>

namespace burnboard {

namespace {

using simdjson::dom::element;
using simdjson::dom::object;

std::optional<std::int64_t> integer(object o, std::string_view key) {
    element value;
    if (o[key].get(value) != simdjson::SUCCESS)
        return std::nullopt;
    return logvalues::integerValue(value);
}

std::string_view text(object o, std::string_view key) {
    std::string_view value;
    if (o[key].get_string().get(value) != simdjson::SUCCESS)
        return {};
    return value;
}

struct LastUsage {
    std::int64_t input = 0;
    std::int64_t output = 0;
    std::int64_t total = 0;
    bool operator==(const LastUsage&) const = default;
};

// Input includes the cached input and the cache writes, output the reasoning.
std::int64_t spent(std::int64_t input, std::int64_t output) {
    return saturatingAdd(std::max<std::int64_t>(input, 0), std::max<std::int64_t>(output, 0));
}

} // namespace

bool CodexLogFormat::read(const std::string& path, std::int64_t fallbackMsecs, FileResponses& out) {
    // The thread a line belongs to: the latest session_meta's id (a fork replays its
    // parent's session_meta before the parent's lines). The file name stands in without one,
    // the same for a rollout and its compressed form.
    if (out.thread.empty()) {
        std::string name = path.substr(path.rfind('/') + 1);
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".zst") == 0)
            name.resize(name.size() - 4);
        out.thread = name;
    }
    std::string& thread = out.thread;
    std::optional<std::int64_t>& previousTotal = out.previousTotal;
    LastUsage previousLast{out.previousLast[0], out.previousLast[1], out.previousLast[2]};
    CodexRecord& pending = out.pendingRecord;
    // A usage record counts unless the next line is the token_count of the same response.
    const auto settle = [&](const LastUsage* next) {
        if (pending.usage.tokens > 0 && !(next && next->input == pending.input && next->output == pending.output))
            out.responses.push_back(pending.usage);
        pending = {};
    };
    const bool ok = m_lines.forEachLine(
        path,
        [&](std::string_view line) {
            const bool tokenCount = line.find("\"token_count\"") != std::string_view::npos;
            if (!tokenCount && line.find("\"session_meta\"") == std::string_view::npos &&
                line.find("\"token_usage_record\"") == std::string_view::npos)
                return;
            object root, payload;
            if (!parseObject(line, root) || root["payload"].get_object().get(payload) != simdjson::SUCCESS)
                return;
            // A sub-agent's rollout starts with its parent's history, numbered below its own:
            // none of it counts, but a copied running total tells a repeat of it from a turn.
            bool inherited = false;
            if (out.inheritedBelow > 0) {
                const std::optional<std::int64_t> ordinal = integer(root, "ordinal");
                inherited = ordinal && *ordinal < out.inheritedBelow;
            }
            const std::string_view type = text(root, "type");
            if (inherited && (type != "event_msg" || !tokenCount))
                return;
            if (type == "session_meta") {
                settle(nullptr);
                if (!out.sawSessionMeta) {
                    out.sawSessionMeta = true;
                    out.inheritedBelow =
                        std::max<std::int64_t>(integer(payload, "subagent_history_start_ordinal").value_or(0), 0);
                }
                const std::string_view id = text(payload, "id");
                if (!id.empty())
                    thread.assign(id);
                previousTotal.reset(); // a thread's totals start anew
                previousLast = {};
                return;
            }
            if (type == "token_usage_record") {
                settle(nullptr);
                object usage;
                const std::string_view response = text(payload, "response_id");
                if (response.empty() || payload["usage"].get_object().get(usage) != simdjson::SUCCESS)
                    return;
                out.knownFormat = true;
                const std::string_view recordThread = text(payload, "thread_id");
                pending.input = integer(usage, "input_tokens").value_or(0);
                pending.output = integer(usage, "output_tokens").value_or(0);
                pending.usage = {ResponseKeyBuilder()
                                     .add(std::string_view("codex-response"))
                                     .add(recordThread.empty() ? std::string_view(thread) : recordThread)
                                     .add(response)
                                     .key(),
                                 logvalues::isoDateTime(text(root, "timestamp")).value_or(fallbackMsecs),
                                 spent(pending.input, pending.output)};
                return;
            }
            if (type != "event_msg" || text(payload, "type") != "token_count")
                return;
            out.knownFormat = true;
            object info, total, last;
            if (payload["info"].get_object().get(info) != simdjson::SUCCESS || // null before the first answer
                info["total_token_usage"].get_object().get(total) != simdjson::SUCCESS ||
                info["last_token_usage"].get_object().get(last) != simdjson::SUCCESS) {
                settle(nullptr);
                return;
            }
            const std::optional<std::int64_t> runningTotal = integer(total, "total_tokens");
            if (!runningTotal) {
                settle(nullptr);
                return;
            }
            const LastUsage lastUsage{integer(last, "input_tokens").value_or(0),
                                      integer(last, "output_tokens").value_or(0),
                                      integer(last, "total_tokens").value_or(0)};
            settle(&lastUsage);
            // A rate-limit update repeats the line unchanged. A total that fell (a compaction)
            // is a new turn only with a new last response.
            const bool newTurn = !previousTotal || *runningTotal > *previousTotal ||
                                 (*runningTotal < *previousTotal && !(lastUsage == previousLast));
            previousTotal = runningTotal;
            previousLast = lastUsage;
            // A usage with only a total (the context window, an estimate) is a filler, not
            // tokens spent.
            const std::int64_t tokens = spent(lastUsage.input, lastUsage.output);
            if (!newTurn || tokens < 1 || inherited)
                return;
            const std::int64_t msecs = logvalues::isoDateTime(text(root, "timestamp")).value_or(fallbackMsecs);
            out.responses.push_back({ResponseKeyBuilder()
                                         .add(std::string_view("codex"))
                                         .add(thread)
                                         .add(*runningTotal)
                                         .add(lastUsage.input)
                                         .add(lastUsage.output)
                                         .key(),
                                     msecs, tokens});
        },
        out.readTo);
    out.readTo = m_lines.endOfCompleteLines();
    out.previousLast = {previousLast.input, previousLast.output, previousLast.total};
    return ok;
}

} // namespace burnboard
