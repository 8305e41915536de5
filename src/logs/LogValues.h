#pragma once

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How loosely typed log values become token figures and dates.
namespace burnboard::logvalues {

// Exact integers as they are, other numbers truncated toward zero, decimal text read strictly.
// Out-of-range numbers clamp to the signed 64-bit range; true and false are not figures.
std::optional<std::int64_t> integerValue(simdjson::dom::element value);

// Milliseconds since the epoch. Numbers above 1e10 are milliseconds, others seconds;
// text is an internet date-time without fractional seconds, or "yyyy-MM-dd HH:mm:ss" local time.
std::optional<std::int64_t> dateValue(simdjson::dom::element value);

// A member's token count: 0 when it is missing, not a figure, or below 0.
std::int64_t counter(simdjson::dom::object o, std::string_view key);
// A member's text, or empty when it is missing or not text.
std::string_view text(simdjson::dom::object o, std::string_view key);

// One JSON object a file or row holds whole, parsed in place (`bytes` gains the padding the
// parser needs); half a surrogate pair is mended and the parse tried again.
bool parseObject(simdjson::dom::parser& parser, std::string& bytes, simdjson::dom::object& root);

std::optional<std::int64_t> internetDateTime(std::string_view text);
// ISO 8601 as the assistants write it: an internet date-time whose seconds may carry a
// fraction (kept to the millisecond), "Z" or a "+hh:mm" offset.
std::optional<std::int64_t> isoDateTime(std::string_view text);
std::optional<std::int64_t> localDateTime(std::string_view text);

} // namespace burnboard::logvalues
