#pragma once

#include "LogLineReader.h"
#include "LoneSurrogates.h"
#include "ResponseUsage.h"

#include <simdjson.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace burnboard {

// A Codex usage record not yet known to be the only line of its response.
struct CodexRecord {
    ResponseUsage usage;
    std::int64_t input = 0;
    std::int64_t output = 0;
};

// What one log file says in its assistant's own format, and where reading it stopped, so
// that a file that grew is read on from there.
struct FileResponses {
    // At least one line had the format's shape; otherwise the file is read by the generic
    // parser, so formats not known yet still count.
    bool knownFormat = false;
    std::vector<ResponseUsage> responses;
    // The end of the last complete line read.
    std::int64_t readTo = 0;
    // Codex reads a line against the lines before it.
    std::string thread;
    std::optional<std::int64_t> previousTotal;
    std::array<std::int64_t, 3> previousLast{};
    bool sawSessionMeta = false;
    // A sub-agent's lines numbered below this are its parent's history.
    std::int64_t inheritedBelow = 0;
    CodexRecord pendingRecord;
    // Read from the start whenever it changes: it is written whole, never appended to.
    bool rewrittenWhole = false;
    // Copilot CLI: usage records were met, and the sums per model at the last exit.
    bool sawRecords = false;
    std::string runningStart;
    std::vector<std::pair<std::string, std::int64_t>> runningTotals;
};

// Reads one file of a known log format; one per thread.
class AssistantLogFormat {
public:
    virtual ~AssistantLogFormat() = default;
    // Reads the complete lines from `out.readTo` on and adds what they hold to `out`.
    // False when the file cannot be read.
    virtual bool read(const std::string& path, std::int64_t fallbackMsecs, FileResponses& out) = 0;

protected:
    enum class Whole { unreadable, notJson, parsed };
    // A file written whole, read from its start every time: what it holds replaces what an
    // earlier read found. Half a surrogate pair is mended as in a line.
    Whole readWhole(const std::string& path, FileResponses& out, simdjson::dom::element& root) {
        out.rewrittenWhole = true;
        out.responses.clear();
        out.readTo = 0;
        if (simdjson::padded_string::load(path).get(m_whole) != simdjson::SUCCESS)
            return Whole::unreadable;
        if (m_parser.parse(m_whole).get(root) != simdjson::SUCCESS &&
            (!replaceLoneSurrogates(m_whole.data(), m_whole.size()) ||
             m_parser.parse(m_whole).get(root) != simdjson::SUCCESS))
            return Whole::notJson;
        out.readTo = static_cast<std::int64_t>(m_whole.size());
        return Whole::parsed;
    }

    // The line as a JSON object. Half a surrogate pair in a text (valid to other readers) is
    // mended in the reader's buffer first, so the line's usage still counts.
    bool parseObject(std::string_view line, simdjson::dom::object& root) {
        if (m_parser.parse(line.data(), line.size(), false).get_object().get(root) == simdjson::SUCCESS)
            return true;
        return replaceLoneSurrogates(const_cast<char*>(line.data()), line.size()) &&
               m_parser.parse(line.data(), line.size(), false).get_object().get(root) == simdjson::SUCCESS;
    }

    LogLineReader m_lines;
    simdjson::dom::parser m_parser;
    simdjson::padded_string m_whole;
};

// Claude Code transcripts: an event is an "assistant" line with a top-level timestamp and
// message.usage; every content block of a response is its own line with the same
// message.id and requestId, the earlier ones with a placeholder output count. Progress
// lines, tool results and iteration lists repeat usage that is counted elsewhere.
class ClaudeCodeLogFormat final : public AssistantLogFormat {
public:
    bool read(const std::string& path, std::int64_t fallbackMsecs, FileResponses& out) override;
};

// Codex rollouts: an event is a token_count line whose running total went up, worth the
// input and output of its last response. Repeats (rate-limit updates), estimates and
// fillers never count; a fork replays its parent's lines, which keep their thread's key, and
// a sub-agent's inherited history (below its start ordinal) never counts. A usage record
// counts only for a response without a token_count of its own (a compaction's request):
// token counts are in every version and in every copy of a thread, so they decide.
class CodexLogFormat final : public AssistantLogFormat {
public:
    bool read(const std::string& path, std::int64_t fallbackMsecs, FileResponses& out) override;
};

// Gemini CLI sessions: an event is a "gemini" message with tokens. The newer form appends a
// message again whenever it changes and checkpoints whole lists of them; the older one is a
// single object written whole. Sessions are copied whole between folders, so a message's id
// names its answer.
// Qwen Code's first versions wrote the older form with "qwen" messages.
class GeminiLogFormat final : public AssistantLogFormat {
public:
    explicit GeminiLogFormat(std::string_view messageType = "gemini") : m_messageType(messageType) {}
    bool read(const std::string& path, std::int64_t fallbackMsecs, FileResponses& out) override;

private:
    std::string m_messageType;
};

// Copilot CLI session events: an event is a usage record of one model call, named by its
// usage id; without records, the growth of the per-model sums written at each exit.
class CopilotLogFormat final : public AssistantLogFormat {
public:
    bool read(const std::string& path, std::int64_t fallbackMsecs, FileResponses& out) override;
};

// Amp threads: one object per thread, written whole; an event is an assistant message with
// usage, named by when it finished and its model, so a thread copied into a fork counts once.
class AmpLogFormat final : public AssistantLogFormat {
public:
    bool read(const std::string& path, std::int64_t fallbackMsecs, FileResponses& out) override;
};

// Qwen Code sessions: an event is a model call, told twice in the newer records (the
// assistant record and a telemetry record copy the same figures), so both name it by the
// session and its figures. Copies a branched session carries are left out. The first versions
// wrote the older Gemini-style form.
class QwenLogFormat final : public AssistantLogFormat {
public:
    bool read(const std::string& path, std::int64_t fallbackMsecs, FileResponses& out) override;

private:
    GeminiLogFormat m_older{"qwen"};
};

// Kimi CLI wire logs: an event is a status update with token usage after a step, named by the
// provider's message id; a sub-agent's updates come again wrapped in its parent's log, and a
// forked session copies its source's lines.
class KimiLogFormat final : public AssistantLogFormat {
public:
    bool read(const std::string& path, std::int64_t fallbackMsecs, FileResponses& out) override;
};

// pi sessions: an event is an entry whose usage tells a model call (an answer, a tool's call,
// a compaction, a branch summary or a usage entry), named by its id and time, which a forked
// or cloned session copies unchanged.
class PiLogFormat final : public AssistantLogFormat {
public:
    bool read(const std::string& path, std::int64_t fallbackMsecs, FileResponses& out) override;
};

// Cline, Roo Code and Kilo Code tasks: an event is an api_req_started entry of a task's
// ui_messages.json (its figures JSON inside its text), named by the task and the entry's time,
// since the file is rewritten whole and the entry updated in place as the request streams.
// Whether the input figure holds the cache reads and writes told beside it depends on the
// provider, the protocol and the release. Newer Cline sessions keep metrics per message.
class ClineLogFormat final : public AssistantLogFormat {
public:
    struct Rules {
        // Roo Code's and Kilo Code's releases from this time (ms) tell the whole input over the
        // Anthropic protocol too; 0 for Cline, whose entries name their provider.
        std::int64_t wholeInputFrom = 0;
    };
    explicit ClineLogFormat(Rules rules);
    bool read(const std::string& path, std::int64_t fallbackMsecs, FileResponses& out) override;

private:
    bool cacheApart(simdjson::dom::object entry, simdjson::dom::object request, std::int64_t msecs) const;

    Rules m_rules;
    simdjson::dom::parser m_request;
};

} // namespace burnboard
