#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace burnboard {

// An optional "+" or "-" then ASCII digits only, within the signed 64-bit range.
std::optional<std::int64_t> parseSignedDecimal(std::string_view text);

// Sums clamp at the ends of the signed 64-bit range instead of wrapping.
inline std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

} // namespace burnboard
