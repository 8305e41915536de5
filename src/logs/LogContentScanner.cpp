#include "LogContentScanner.h"

#include "LogValues.h"
#include "model/DecimalText.h"

#include <cstring>
#include <optional>

namespace burnboard {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Slots of the keys an object is searched for.
enum Slot : int {
    totalTokens = 0,                // "total_tokens"
    totalTokensCamel,               // "totalTokens"
    firstComponent,                 // "input_tokens" .. "cached_tokens": 8 slots
    firstDate = firstComponent + 8, // "timestamp" .. "time": 5 slots
    slotCount = firstDate + 5,
};

int keySlot(std::string_view key) {
    switch (key.size()) {
    case 4:
        if (key == "date")
            return firstDate + 3;
        if (key == "time")
            return firstDate + 4;
        break;
    case 9:
        if (key == "timestamp")
            return firstDate;
        if (key == "createdAt")
            return firstDate + 2;
        break;
    case 10:
        if (key == "created_at")
            return firstDate + 1;
        break;
    case 11:
        if (key == "totalTokens")
            return totalTokensCamel;
        break;
    case 12:
        if (key == "total_tokens")
            return totalTokens;
        if (key == "input_tokens")
            return firstComponent;
        break;
    case 13:
        if (key == "output_tokens")
            return firstComponent + 1;
        if (key == "prompt_tokens")
            return firstComponent + 4;
        if (key == "cached_tokens")
            return firstComponent + 7;
        break;
    case 16:
        if (key == "reasoning_tokens")
            return firstComponent + 6;
        break;
    case 17:
        if (key == "completion_tokens")
            return firstComponent + 5;
        break;
    case 23:
        if (key == "cache_read_input_tokens")
            return firstComponent + 3;
        break;
    case 27:
        if (key == "cache_creation_input_tokens")
            return firstComponent + 2;
        break;
    }
    return -1;
}

// The members of one object under the keys of interest; the first of duplicate keys wins.
struct KnownMembers {
    element values[slotCount];
    std::uint32_t present = 0;

    explicit KnownMembers(simdjson::dom::object object) {
        for (auto field : object) {
            const int slot = keySlot(field.key);
            if (slot >= 0 && !(present & (1u << slot))) {
                values[slot] = field.value;
                present |= 1u << slot;
            }
        }
    }
    bool has(int slot) const { return present & (1u << slot); }
};

std::optional<std::int64_t> directTokenTotal(const KnownMembers& o) {
    // The first total key present decides, even when its value is null.
    const int totalSlot = o.has(totalTokens) ? totalTokens : totalTokensCamel;
    if (o.has(totalSlot)) {
        if (auto total = logvalues::integerValue(o.values[totalSlot]))
            return total;
    }
    std::int64_t sum = 0;
    for (int slot = firstComponent; slot < firstComponent + 8; ++slot) {
        if (o.has(slot)) {
            if (auto part = logvalues::integerValue(o.values[slot]))
                sum = saturatingAdd(sum, *part);
        }
    }
    if (sum >= 1)
        return sum;
    return std::nullopt;
}

std::optional<std::int64_t> directDate(const KnownMembers& o) {
    for (int slot = firstDate; slot < firstDate + 5; ++slot) {
        if (o.has(slot)) {
            if (auto date = logvalues::dateValue(o.values[slot]))
                return date;
        }
    }
    return std::nullopt;
}

bool isContainer(element_type type) { return type == element_type::OBJECT || type == element_type::ARRAY; }

bool isJsonWhitespace(const char* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const char c = data[i];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

} // namespace

LogContentScanner::LogContentScanner(std::int64_t sinceMsecs, std::vector<std::string> skippedMembers)
    : m_since(sinceMsecs), m_skipped(std::move(skippedMembers)) {}

bool LogContentScanner::isSkipped(std::string_view key) const {
    for (const auto& name : m_skipped) {
        if (key == name)
            return true;
    }
    return false;
}

void LogContentScanner::scan(const char* data, size_t length, bool jsonLinesExtension, std::int64_t fallbackMsecs,
                             std::vector<RawUsage>& out) {
    const bool lineDelimited = jsonLinesExtension || std::memchr(data, '\n', length) != nullptr;
    if (lineDelimited) {
        LinePass pass = beginLines(fallbackMsecs, out);
        feedLines(pass, data, length, out);
        if (!finishLines(pass, out))
            return;
    }
    wholeDocumentPass(data, length, fallbackMsecs, out);
}

LogContentScanner::LinePass LogContentScanner::beginLines(std::int64_t fallbackMsecs,
                                                          const std::vector<RawUsage>& out) const {
    LinePass pass;
    pass.fallbackMsecs = fallbackMsecs;
    pass.eventsBefore = out.size();
    return pass;
}

void LogContentScanner::feedLines(LinePass& pass, const char* data, size_t length, std::vector<RawUsage>& out) {
    const char* const end = data + length;
    const char* line = data;
    while (pass.validUtf8 && line < end) {
        const char* newline = static_cast<const char*>(std::memchr(line, '\n', end - line));
        const char* lineEnd = newline ? newline : end;
        const size_t lineLength = lineEnd - line;
        if (lineLength > 0) {
            auto parsed = m_parser.parse(reinterpret_cast<const uint8_t*>(line), lineLength, false);
            const simdjson::error_code error = parsed.error();
            // simdjson checks UTF-8 as it parses; only lines it rejected for another reason
            // need a separate look.
            if (error == simdjson::UTF8_ERROR || (error && !simdjson::validate_utf8(line, lineLength))) {
                pass.validUtf8 = false;
                return;
            }
            if (!pass.sawContent && !isJsonWhitespace(line, lineLength)) {
                pass.sawContent = true;
                pass.firstLineComplete = !error;
            }
            if (!error) {
                element root = parsed.value_unsafe();
                if (isContainer(root.type()))
                    extractEvents(root, pass.fallbackMsecs, out);
            }
        }
        line = lineEnd + 1;
    }
}

bool LogContentScanner::finishLines(const LinePass& pass, std::vector<RawUsage>& out) const {
    // Bytes that are not UTF-8 leave no text for the line decision, and the whole-document
    // parse rejects them as well: such a file gives nothing.
    if (!pass.validUtf8) {
        out.resize(pass.eventsBefore);
        return false;
    }
    // When the first line is a complete JSON value, the whole file is either that same
    // value (already seen, no events) or that value with more after it (not JSON).
    return out.size() == pass.eventsBefore && !pass.firstLineComplete;
}

void LogContentScanner::wholeDocumentPass(const char* data, size_t length, std::int64_t fallbackMsecs,
                                          std::vector<RawUsage>& out) {
    auto parsed = m_parser.parse(reinterpret_cast<const uint8_t*>(data), length, false);
    if (parsed.error())
        return;
    element root = parsed.value_unsafe();
    if (isContainer(root.type()))
        extractEvents(root, fallbackMsecs, out);
}

void LogContentScanner::extractEvents(element value, std::int64_t fallbackMsecs, std::vector<RawUsage>& out) {
    if (value.type() == element_type::ARRAY) {
        const simdjson::dom::array array = value.get_array().value_unsafe();
        for (element item : array) {
            if (isContainer(item.type()))
                extractEvents(item, fallbackMsecs, out);
        }
        return;
    }
    if (value.type() != element_type::OBJECT)
        return;

    const simdjson::dom::object object = value.get_object().value_unsafe();
    const KnownMembers known(object);
    const std::optional<std::int64_t> total = directTokenTotal(known);
    if (total && *total >= 1) {
        // Members of an object with its own figure are never visited: nothing counts twice.
        const std::int64_t date = directDate(known).value_or(fallbackMsecs);
        if (date >= m_since)
            out.push_back({date, *total});
        return;
    }
    std::optional<std::int64_t> ownDate; // the nearest enclosing date wins for everything nested
    bool dateKnown = false;
    for (auto field : object) {
        if (!isContainer(field.value.type()) || isSkipped(field.key))
            continue;
        if (!dateKnown) {
            ownDate = directDate(known);
            dateKnown = true;
        }
        extractEvents(field.value, ownDate.value_or(fallbackMsecs), out);
    }
}

} // namespace burnboard
