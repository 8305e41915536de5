#pragma once

#include <cstdint>

namespace burnboard {

// The instants a stored or sent date can name: years 1 to 9999, the four-digit years of
// the date texts. A date outside is unreadable wherever it comes from.
inline constexpr std::int64_t earliestDateMsecs = -62'135'596'800'000; // 0001-01-01T00:00:00Z
inline constexpr std::int64_t latestDateMsecs = 253'402'300'799'999;   // 9999-12-31T23:59:59.999Z

inline constexpr bool isWithinDateRange(std::int64_t msecs) {
    return msecs >= earliestDateMsecs && msecs <= latestDateMsecs;
}

} // namespace burnboard
