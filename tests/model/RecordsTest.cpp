#include "model/CodingApp.h"
#include "model/DecodingError.h"
#include "model/Handle.h"
#include "model/JsonFields.h"
#include "model/Timeframe.h"
#include "model/TokenAggregate.h"
#include "model/TokenUsageEvent.h"
#include "support/HandleCases.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace burnboard;

namespace {
QDateTime utc(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }
QJsonObject object(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }
} // namespace

TEST(CodingApp, RawValuesAreExactAndCaseSensitive) {
    EXPECT_EQ(rawValue(CodingApp::claudeCode), "Claude Code");
    EXPECT_EQ(shortName(CodingApp::claudeCode), "Claude");
    EXPECT_EQ(codingAppFromRawValue(u"Claude Code"), CodingApp::claudeCode);
    // A known name in another case or with spaces names nothing; other names are assistants of
    // their own (see NamesItDoesNotKnowAreKeptAndOnlyBadNamesRefused).
    for (const char* text : {"claude code", "CODEX", " Cursor", ""})
        EXPECT_EQ(codingAppFromRawValue(QString::fromLatin1(text)), std::nullopt) << text;
    EXPECT_THROW(codingAppFromJson(QJsonValue(QStringLiteral("codex"))), DecodingError);
    EXPECT_THROW(timeframeFromJson(QJsonValue(1)), DecodingError);
}

struct StartCase {
    const char* name;
    Timeframe timeframe;
    const char* zone;
    Qt::DayOfWeek firstDay;
    const char* now;
    const char* expected; // UTC
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class TimeframeStart : public testing::TestWithParam<StartCase> {};

TEST_P(TimeframeStart, IsFirstInstantOfTheStretch) {
    const StartCase& c = GetParam();
    const Calendar calendar{QTimeZone(QByteArray(c.zone)), c.firstDay};
    EXPECT_EQ(startDate(c.timeframe, utc(c.now), calendar), utc(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, TimeframeStart,
                         testing::Values(
                             // Sunday 2025-06-15 in Berlin (UTC+2).
                             StartCase{"MondayWeekOnSunday", Timeframe::week, "Europe/Berlin", Qt::Monday,
                                       "2025-06-15T12:00:00Z", "2025-06-08T22:00:00Z"},
                             StartCase{"SundayWeekOnSunday", Timeframe::week, "Europe/Berlin", Qt::Sunday,
                                       "2025-06-15T12:00:00Z", "2025-06-14T22:00:00Z"},
                             StartCase{"MondayWeekOnMonday", Timeframe::week, "Europe/Berlin", Qt::Monday,
                                       "2025-06-16T00:30:00Z", "2025-06-15T22:00:00Z"},
                             StartCase{"TodayInLocalZone", Timeframe::today, "Europe/Berlin", Qt::Monday,
                                       "2025-06-15T23:30:00Z", "2025-06-15T22:00:00Z"},
                             StartCase{"MonthFirstInstantIsItself", Timeframe::month, "UTC", Qt::Monday,
                                       "2025-03-01T00:00:00Z", "2025-03-01T00:00:00Z"},
                             StartCase{"MonthLastInstant", Timeframe::month, "UTC", Qt::Monday, "2025-03-31T23:59:59Z",
                                       "2025-03-01T00:00:00Z"},
                             StartCase{"MonthAcrossZoneChange", Timeframe::month, "Europe/Berlin", Qt::Monday,
                                       "2025-04-10T10:00:00Z", "2025-03-31T22:00:00Z"},
                             // In São Paulo 2018-11-04 began at 01:00 (-02:00): midnight did not exist.
                             StartCase{"TodayWithoutMidnight", Timeframe::today, "America/Sao_Paulo", Qt::Sunday,
                                       "2018-11-04T15:00:00Z", "2018-11-04T03:00:00Z"},
                             StartCase{"WeekStartingOnDayWithoutMidnight", Timeframe::week, "America/Sao_Paulo",
                                       Qt::Sunday, "2018-11-07T15:00:00Z", "2018-11-04T03:00:00Z"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TokenAggregate, IdUsesShortestEpochSecondsWithFraction) {
    const struct {
        CodingApp app;
        Timeframe timeframe;
        qint64 msecs;
        const char* expected;
    } cases[] = {
        {CodingApp::cursor, Timeframe::today, 0, "Cursor-Today-0.0"},
        {CodingApp::claudeCode, Timeframe::week, 1500, "Claude Code-Week-1.5"},
        {CodingApp::codex, Timeframe::month, -3'600'000, "Codex-Month--3600.0"},
        {CodingApp::codex, Timeframe::month, 1'735'689'600'000, "Codex-Month-1735689600.0"},
        {CodingApp::cursor, Timeframe::today, 1'735'689'600'123, "Cursor-Today-1735689600.123"},
    };
    for (const auto& c : cases) {
        const TokenAggregate aggregate{c.app, c.timeframe, QDateTime::fromMSecsSinceEpoch(c.msecs, Qt::UTC), 5};
        EXPECT_EQ(aggregate.id(), QString::fromLatin1(c.expected));
    }
}

TEST(TokenUsageEvent, JsonRoundTripKeepsLargeIntegersExact) {
    const TokenUsageEvent event{QUuid::fromString(u"6f1c2e1a-3b4c-4d5e-8f90-a1b2c3d4e5f6"), CodingApp::codex,
                                utc("2025-01-02T03:04:05Z"), 9'007'199'254'740'993, QStringLiteral("logs")};
    const QJsonObject json = toJson(event);
    EXPECT_EQ(json.value("id").toString(), "6F1C2E1A-3B4C-4D5E-8F90-A1B2C3D4E5F6");
    EXPECT_EQ(json.value("timestamp").toString(), "2025-01-02T03:04:05Z");
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    EXPECT_TRUE(text.contains("9007199254740993")) << text.constData();
    EXPECT_EQ(tokenUsageEventFromJson(QJsonDocument::fromJson(text).object()), event);

    const TokenUsageEvent other =
        TokenUsageEvent::make(event.app, event.timestamp, event.tokens, event.sourceDescription);
    EXPECT_NE(other, event) << "events differing only in id are different";
}

TEST(TokenUsageEvent, StrictReadingRejectsEachBadMember) {
    const char* bad[] = {
        R"({"app":"Codex","timestamp":"2025-01-02T03:04:05Z","tokens":1,"sourceDescription":"x"})",
        R"({"id":"not-a-uuid","app":"Codex","timestamp":"2025-01-02T03:04:05Z","tokens":1,"sourceDescription":"x"})",
        R"({"id":"6F1C2E1A-3B4C-4D5E-8F90-A1B2C3D4E5F6","app":"codex","timestamp":"2025-01-02T03:04:05Z","tokens":1,"sourceDescription":"x"})",
        R"({"id":"6F1C2E1A-3B4C-4D5E-8F90-A1B2C3D4E5F6","app":"Codex","timestamp":"2025-01-02T03:04:05.5Z","tokens":1,"sourceDescription":"x"})",
        R"({"id":"6F1C2E1A-3B4C-4D5E-8F90-A1B2C3D4E5F6","app":"Codex","timestamp":"2025-01-02T03:04:05+00:00","tokens":1,"sourceDescription":"x"})",
        R"({"id":"6F1C2E1A-3B4C-4D5E-8F90-A1B2C3D4E5F6","app":"Codex","timestamp":"2025-01-02T03:04:05Z","tokens":1.5,"sourceDescription":"x"})",
        R"({"id":"6F1C2E1A-3B4C-4D5E-8F90-A1B2C3D4E5F6","app":"Codex","timestamp":"2025-01-02T03:04:05Z","tokens":"1","sourceDescription":"x"})",
        R"({"id":"6F1C2E1A-3B4C-4D5E-8F90-A1B2C3D4E5F6","app":"Codex","timestamp":"2025-01-02T03:04:05Z","tokens":1,"sourceDescription":null})",
        R"({"id":"{6F1C2E1A-3B4C-4D5E-8F90-A1B2C3D4E5F6}","app":"Codex","timestamp":"2025-01-02T03:04:05Z","tokens":1,"sourceDescription":"x"})",
    };
    for (const char* text : bad)
        EXPECT_THROW(tokenUsageEventFromJson(object(text)), DecodingError) << text;

    const TokenUsageEvent lower = tokenUsageEventFromJson(object(
        R"({"id":"6f1c2e1a-3b4c-4d5e-8f90-a1b2c3d4e5f6","app":"Codex","timestamp":"2025-01-02T03:04:05Z","tokens":7,"sourceDescription":"x","extra":1})"));
    EXPECT_EQ(json::uuidText(lower.id), "6F1C2E1A-3B4C-4D5E-8F90-A1B2C3D4E5F6");
}

TEST(TokenAggregate, JsonRoundTrip) {
    const TokenAggregate aggregate{CodingApp::claudeCode, Timeframe::week, utc("2025-06-08T22:00:00Z"), 42};
    EXPECT_EQ(tokenAggregateFromJson(toJson(aggregate)), aggregate);
    EXPECT_THROW(tokenAggregateFromJson(
                     object(R"({"app":"Codex","timeframe":"week","periodStart":"2025-06-08T22:00:00Z","tokens":1})")),
                 DecodingError);
}

TEST(Handle, NormalisedHandlesAreValidHandles) {
    for (const test::HandleCase& c : test::handleCases) {
        const QString handle = Handle::normalize(QString::fromUtf8(c.typed));
        EXPECT_EQ(handle, QString::fromUtf8(c.handle)) << c.typed;
        if (!handle.isEmpty()) {
            EXPECT_TRUE(Handle::isValid(handle)) << c.handle;
        }
    }
    for (const char* refused : {"", "a b", "a.b", "🚀", "\u0301a", "a\u200b"})
        EXPECT_FALSE(Handle::isValid(QString::fromUtf8(refused))) << refused;
}

TEST(Handle, ASuffixNeverMakesAHandleTooLong) {
    const struct {
        QString base;
        QString expected;
    } cases[] = {
        {QString(64, u'a'), QString(62, u'a') + "12"},
        {"ana", "ana12"},
        // A cluster is never cut in two: the accent goes with its letter.
        {QString(61, u'a') + "e\u0301", QString(61, u'a') + "12"},
    };
    for (const auto& c : cases) {
        const QString suffixed = Handle::withSuffix(c.base, "12");
        EXPECT_EQ(suffixed, c.expected);
        EXPECT_TRUE(Handle::isValid(suffixed));
    }
}
