#pragma once

#include <simdjson.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace burnboard {

// A token figure found in a log, before it becomes a TokenUsageEvent.
struct RawUsage {
    std::int64_t msecsSinceEpoch;
    std::int64_t tokens;
};

// Finds the token figures in one file's bytes. One scanner per thread: it keeps its
// simdjson parser between files so that no line or file allocates anew.
class LogContentScanner {
public:
    // Members under these names are never descended into.
    LogContentScanner(std::int64_t sinceMsecs, std::vector<std::string> skippedMembers);

    // `data` must stay readable for simdjson::SIMDJSON_PADDING bytes past `length`.
    // `jsonLinesExtension`: the file's extension is "jsonl" in any letter case.
    void scan(const char* data, size_t length, bool jsonLinesExtension, std::int64_t fallbackMsecs,
              std::vector<RawUsage>& out);

    // The line pass over a file that arrives in pieces, each ending at a line feed or at the
    // end of the file. Events go to `out`; `finish` says whether the caller must still run
    // the whole-document pass over the complete file.
    struct LinePass {
        std::int64_t fallbackMsecs = 0;
        size_t eventsBefore = 0;
        bool validUtf8 = true;
        bool sawContent = false;
        bool firstLineComplete = false;
    };
    LinePass beginLines(std::int64_t fallbackMsecs, const std::vector<RawUsage>& out) const;
    void feedLines(LinePass& pass, const char* data, size_t length, std::vector<RawUsage>& out);
    bool finishLines(const LinePass& pass, std::vector<RawUsage>& out) const;

    void wholeDocumentPass(const char* data, size_t length, std::int64_t fallbackMsecs, std::vector<RawUsage>& out);

private:
    void extractEvents(simdjson::dom::element value, std::int64_t fallbackMsecs, std::vector<RawUsage>& out);
    bool isSkipped(std::string_view key) const;

    simdjson::dom::parser m_parser;
    std::int64_t m_since;
    std::vector<std::string> m_skipped;
};

} // namespace burnboard
