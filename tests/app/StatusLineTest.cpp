#include "app/StatusLine.h"

#include "model/Timeframe.h"

#include <gtest/gtest.h>

using namespace burnboard;

namespace {
const Calendar utc{QTimeZone::utc(), Qt::Monday};
const QDateTime now = QDateTime::fromString("2026-12-15T12:00:00Z", Qt::ISODate);

StatusLine::Saved::Event event(CodingApp app, const char* when, qint64 tokens) {
    return {app, QDateTime::fromString(QString::fromLatin1(when), Qt::ISODate).toMSecsSinceEpoch(), tokens};
}

KeptBoard board(const QDateTime& periodStart, std::vector<qint64> totals) {
    KeptBoard kept{Timeframe::today, periodStart, periodStart, {}};
    for (qint64 total : totals)
        kept.friends.push_back({QUuid::createUuid(), total, {}});
    return kept;
}
} // namespace

TEST(StatusLine, TodaysTotalTopAssistantAndPlace) {
    const QDateTime today = startDate(Timeframe::today, now, utc);
    const struct {
        const char* name;
        std::vector<StatusLine::Saved::Event> events;
        std::optional<KeptBoard> kept;
        QString expected;
    } cases[] = {
        {"nothing yet", {}, std::nullopt, "0 today"},
        {"yesterday's answers are not today's",
         {event(CodingApp::codex, "2026-12-14T23:59:59Z", 9'000'000),
          event(CodingApp::claudeCode, "2026-12-15T08:00:00Z", 1'500)},
         std::nullopt,
         "1.5K today · Claude 1.5K"},
        {"the largest assistant, and the place on today's board",
         {event(CodingApp::codex, "2026-12-15T09:00:00Z", 300'000),
          event(CodingApp::claudeCode, "2026-12-15T10:00:00Z", 900'000)},
         board(today, {2'000'000, 50'000, 1'000}),
         "1.2M today · Claude 900.0K · #2 of 4"},
        {"a board kept yesterday says nothing about today",
         {event(CodingApp::codex, "2026-12-15T09:00:00Z", 300'000)},
         board(today.addDays(-1), {2'000'000}),
         "300.0K today · Codex 300.0K"},
    };
    for (const auto& c : cases) {
        const StatusLine::Saved saved{c.events, true, c.kept};
        EXPECT_EQ(StatusLine::text(StatusLine::figures(saved, now, utc)), c.expected) << c.name;
    }
}
