/*
 * Checks how text and JSON values become 64-bit integers: epoch milliseconds for dates, plain
 * signed numbers for decimals. The tests are mostly tables pairing an input with its result, where
 * an empty optional means the input is refused. Inputs go straight to the parsers, so no state
 * passes between tests.
 */
#include "logs/LogValues.h"
#include "model/DecimalText.h"

#include <gtest/gtest.h>

using namespace burnboard;

TEST(LogValues, InternetDateTimeForms) {
    const struct {
        const char* text;
        // Zero is a real result, the epoch itself, so refusal needs the empty optional. Offsets
        // are subtracted: 04:04:05+01:00 and 02:34:05-00:30 both give 03:04:05Z, hence the same
        // 1735787045000.
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2025-01-02T03:04:05Z", 1'735'787'045'000},
        {"2025-01-02T04:04:05+01:00", 1'735'787'045'000},
        {"2025-01-02T02:34:05-00:30", 1'735'787'045'000},
        {"2024-02-29T00:00:00Z", 1'709'164'800'000},
        {"1969-12-31T23:59:59Z", -1000},
        {"2025-01-02T03:04:05.678Z", std::nullopt},
        {"2025-01-02T03:04:05", std::nullopt},
        {"2025-01-02 03:04:05Z", std::nullopt},
        {"2025-01-02T03:04:05+0100", std::nullopt},
        {"2025-02-29T00:00:00Z", std::nullopt},
        {"2025-13-01T00:00:00Z", std::nullopt},
        {"2025-01-02T24:00:00Z", std::nullopt},
        {"2025-1-02T03:04:05Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logvalues::internetDateTime(c.text), c.expected) << c.text;
}

TEST(LogValues, LocalDateTimeMustMatchWholePattern) {
    // Only presence is checked, since text without an offset names an instant that depends on the
    // machine's time zone.
    EXPECT_TRUE(logvalues::localDateTime("2025-01-02 03:04:05").has_value());
    for (const char* text : {"2025-01-02 03:04:05 ", "2025-01-02 03:04", "2025-01-02T03:04:05", "2025-01-32 03:04:05"})
        EXPECT_EQ(logvalues::localDateTime(text), std::nullopt) << text;
}

TEST(DecimalText, SignedDecimalIsStrict) {
    const struct {
        const char* text;
        // The lowest value, -9223372036854775808, must parse although its digits without the sign
        // exceed INT64_MAX by one.
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"3175", 3175},
        {"+42", 42},
        {"-42", -42},
        {"0", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"12.5", std::nullopt},
        {"abc", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"1e3", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseSignedDecimal(c.text), c.expected) << c.text;
    // A sum past either end stays at that end instead of wrapping round.
    EXPECT_EQ(saturatingAdd(INT64_MAX, 1), INT64_MAX);
    EXPECT_EQ(saturatingAdd(INT64_MIN, -1), INT64_MIN);
}

// A microsecond or nanosecond epoch read as milliseconds lies in the year 56971 or beyond:
// such a date once reached the state file and made the whole document unreadable.
TEST(LogValues, DatesOutsideTheFourDigitYearsAreUnreadable) {
    const struct {
        const char* json;
        // Results are milliseconds whatever unit came in: -62135596800 is taken as seconds and
        // multiplied by 1000, while 1735689600123 is already milliseconds and stays unchanged.
        // Both limits are exact: 253402300799999 is the last millisecond of year 9999, and one
        // more is refused.
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"1735689600123", 1'735'689'600'123},
        {"1735689600123456", std::nullopt},
        {"1735689600123456789", std::nullopt},
        {"17356896001234567890", std::nullopt},
        {"1.7356896001234567e15", std::nullopt},
        {"-62135596800", -62'135'596'800'000},
        {"-62135596801", std::nullopt},
        {"253402300799999", 253'402'300'799'999},
        {"253402300800000", std::nullopt},
        {"\"0000-12-31T00:00:00Z\"", std::nullopt},
        {"\"0001-01-01T00:00:00Z\"", -62'135'596'800'000},
    };
    simdjson::dom::parser parser;
    for (const auto& c : cases) {
        // The element points into the parser's document, so it must be used before the next parse
        // replaces it.
        simdjson::dom::element value;
        ASSERT_EQ(parser.parse(std::string(c.json)).get(value), simdjson::SUCCESS) << c.json;
        EXPECT_EQ(logvalues::dateValue(value), c.expected) << c.json;
    }
}
