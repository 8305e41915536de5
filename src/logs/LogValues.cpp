#include "LogValues.h"

#include "LoneSurrogates.h"

#include "model/DateRange.h"
#include "model/DecimalText.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace burnboard::logvalues {

namespace {

using simdjson::dom::element_type;

// Dates outside about ±285,000 years are treated as unreadable.
constexpr double maxAbsMs = 9.0e18;

std::optional<std::int64_t> msFromDouble(double ms) {
    if (!std::isfinite(ms) || std::fabs(ms) > maxAbsMs)
        return std::nullopt;
    return static_cast<std::int64_t>(std::floor(ms));
}

int digits(std::string_view text, size_t at, size_t count) {
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t daysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Fields {
    int year, month, day, hour, minute, second;
};

// "yyyy-MM-dd" + separator + "HH:mm:ss", validated.
std::optional<Fields> dateAndTime(std::string_view text, char separator) {
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != separator || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    Fields f{digits(text, 0, 4),  digits(text, 5, 2),  digits(text, 8, 2),
             digits(text, 11, 2), digits(text, 14, 2), digits(text, 17, 2)};
    if (f.year < 0 || f.month < 1 || f.month > 12 || f.day < 1 || f.hour < 0 || f.hour > 23 || f.minute < 0 ||
        f.minute > 59 || f.second < 0 || f.second > 59 || f.day > daysInMonth(f.year, f.month))
        return std::nullopt;
    return f;
}

// "Z" or "+hh:mm" / "-hh:mm" as minutes east of Greenwich.
std::optional<int> zoneOffsetMinutes(std::string_view zone, bool lowerZ) {
    if (zone == "Z" || (lowerZ && zone == "z"))
        return 0;
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':')
        return std::nullopt;
    const int h = digits(zone, 1, 2), m = digits(zone, 4, 2);
    if (h < 0 || m < 0 || h > 23 || m > 59)
        return std::nullopt;
    return (h * 60 + m) * (zone[0] == '-' ? -1 : 1);
}

std::int64_t msecsOf(const Fields& f, int offsetMinutes) {
    const std::int64_t seconds =
        daysFromCivil(f.year, f.month, f.day) * 86400 + f.hour * 3600 + f.minute * 60 + f.second - offsetMinutes * 60;
    return seconds * 1000;
}

} // namespace

std::optional<std::int64_t> internetDateTime(std::string_view text) {
    auto f = dateAndTime(text, 'T');
    if (!f)
        return std::nullopt;
    const auto offset = zoneOffsetMinutes(text.substr(19), false);
    if (!offset)
        return std::nullopt;
    return msecsOf(*f, *offset);
}

std::optional<std::int64_t> isoDateTime(std::string_view text) {
    auto f = dateAndTime(text, 'T');
    if (!f || f->year < 1)
        return std::nullopt;
    size_t at = 19;
    int millis = 0;
    if (at < text.size() && text[at] == '.') {
        size_t digitsSeen = 0;
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digitsSeen) {
            if (digitsSeen < 3)
                millis = millis * 10 + (text[at] - '0');
        }
        if (digitsSeen == 0)
            return std::nullopt;
        for (size_t d = digitsSeen; d < 3; ++d)
            millis *= 10;
    }
    const auto offset = zoneOffsetMinutes(text.substr(at), true);
    if (!offset)
        return std::nullopt;
    return msecsOf(*f, *offset) + millis;
}

std::optional<std::int64_t> localDateTime(std::string_view text) {
    if (text.size() != 19)
        return std::nullopt;
    auto f = dateAndTime(text, ' ');
    if (!f)
        return std::nullopt;
    const QDateTime local(QDate(f->year, f->month, f->day), QTime(f->hour, f->minute, f->second),
                          QTimeZone::systemTimeZone());
    if (!local.isValid())
        return std::nullopt;
    return local.toMSecsSinceEpoch();
}

std::optional<std::int64_t> integerValue(simdjson::dom::element value) {
    switch (value.type()) {
    case element_type::INT64: return value.get_int64().value_unsafe();
    case element_type::UINT64: return INT64_MAX; // only values above INT64_MAX are stored unsigned
    case element_type::DOUBLE: {
        const double d = std::trunc(value.get_double().value_unsafe());
        if (d >= 9223372036854775808.0)
            return INT64_MAX;
        if (d < -9223372036854775808.0)
            return INT64_MIN;
        return static_cast<std::int64_t>(d);
    }
    case element_type::STRING: return parseSignedDecimal(value.get_string().value_unsafe());
    default: return std::nullopt;
    }
}

namespace {
std::optional<std::int64_t> dateValueInAnyRange(simdjson::dom::element value);
} // namespace

std::optional<std::int64_t> dateValue(simdjson::dom::element value) {
    // A microsecond or nanosecond epoch read as milliseconds lies tens of thousands of years
    // away: unreadable, like any other date that no date text can name.
    const auto msecs = dateValueInAnyRange(value);
    if (msecs && !isWithinDateRange(*msecs))
        return std::nullopt;
    return msecs;
}

namespace {
std::optional<std::int64_t> dateValueInAnyRange(simdjson::dom::element value) {
    constexpr std::int64_t threshold = 10'000'000'000;
    switch (value.type()) {
    case element_type::INT64: {
        const std::int64_t x = value.get_int64().value_unsafe();
        if (x > threshold)
            return x;
        if (x < -9'000'000'000'000'000)
            return std::nullopt;
        return x * 1000;
    }
    case element_type::UINT64: return msFromDouble(static_cast<double>(value.get_uint64().value_unsafe()));
    case element_type::DOUBLE: {
        const double x = value.get_double().value_unsafe();
        return msFromDouble(x > 1e10 ? x : x * 1000.0);
    }
    case element_type::STRING: {
        const std::string_view text = value.get_string().value_unsafe();
        if (auto ms = internetDateTime(text))
            return ms;
        return localDateTime(text);
    }
    default: return std::nullopt;
    }
}

} // namespace

std::int64_t counter(simdjson::dom::object o, std::string_view key) {
    simdjson::dom::element value;
    if (o[key].get(value) != simdjson::SUCCESS)
        return 0;
    const auto n = integerValue(value);
    return n && *n > 0 ? *n : 0;
}

std::string_view text(simdjson::dom::object o, std::string_view key) {
    std::string_view value;
    if (o[key].get_string().get(value) != simdjson::SUCCESS)
        return {};
    return value;
}

bool parseObject(simdjson::dom::parser& parser, std::string& bytes, simdjson::dom::object& root) {
    bytes.reserve(bytes.size() + simdjson::SIMDJSON_PADDING);
    if (parser.parse(bytes.data(), bytes.size(), false).get_object().get(root) == simdjson::SUCCESS)
        return true;
    return replaceLoneSurrogates(bytes.data(), bytes.size()) &&
           parser.parse(bytes.data(), bytes.size(), false).get_object().get(root) == simdjson::SUCCESS;
}

} // namespace burnboard::logvalues
