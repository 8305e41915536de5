// Counts that follow the work: a log written, a new day, only one refresh at a time.
#include "ui/AutoRefresh.h"
#include "ui/UiFixture.h"

#include <QFile>

using namespace burnboard;
using namespace burnboard::test;

namespace {

QByteArray claudeLine(const char* id, int tokens) {
    return QByteArray(R"({"type":"assistant","message":{"id":")") + id + R"(","usage":{"input_tokens":)" +
           QByteArray::number(tokens) + R"(,"output_tokens":0}},"requestId":"r","timestamp":")" +
           QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + "\"}\n";
}

qint64 total(const AppState& state) {
    qint64 sum = 0;
    for (const TokenUsageEvent& e : state.data().usageEvents)
        sum += e.tokens;
    return sum;
}

} // namespace

TEST(AutoRefresh, TheNextDayBeginsAtLocalMidnight) {
    const Calendar utc{QTimeZone::utc(), Qt::Monday};
    const Calendar berlin{QTimeZone("Europe/Berlin"), Qt::Monday};
    const struct {
        const char* now;
        Calendar calendar;
        qint64 expected;
    } cases[] = {
        {"2026-12-15T23:59:59Z", utc, 1'000 + 2'000},
        {"2026-12-15T00:00:00Z", utc, 86'400'000 + 2'000},
        {"2026-12-15T22:30:00Z", berlin, 30 * 60'000 + 2'000}, // 23:30 in Berlin
        {"2026-03-28T23:30:00Z", berlin, 22 * 3'600'000 + 30 * 60'000 + 2'000}, // 00:30 of a 23-hour day
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutoRefresh::msecsUntilNextDay(QDateTime::fromString(c.now, Qt::ISODate), c.calendar), c.expected) << c.now;
}

TEST(AutoRefresh, ALineWrittenToALogShowsWithinSeconds) {
    UiFixture f;
    f.home.write(".claude/projects/app/session.jsonl", claudeLine("m1", 10));
    f.start();
    f.state->setDemoMode(false);
    f.state->createProfile("quill");
    f.settle();
    f.state->requestRefresh();
    f.settle();
    ASSERT_EQ(total(*f.state), 10);
    AutoRefreshTiming timing;
    timing.debounceMsecs = 200;
    AutoRefresh automatic(*f.state, timing);
    EXPECT_TRUE(automatic.watched().contains(f.home.filePath(".claude/projects/app/session.jsonl")));

    QFile log(f.home.filePath(".claude/projects/app/session.jsonl"));
    ASSERT_TRUE(log.open(QIODevice::Append));
    log.write(claudeLine("m2", 32));
    log.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return total(*f.state) == 42; }, 10'000)) << total(*f.state);
    // A new session file in a new folder is seen too.
    f.home.write(".claude/projects/other/next.jsonl", claudeLine("m3", 100));
    EXPECT_TRUE(QTest::qWaitFor([&] { return total(*f.state) == 142; }, 10'000)) << total(*f.state);

    // Off: nothing is watched and nothing refreshes by itself.
    f.state->setAutoRefresh(false);
    EXPECT_TRUE(automatic.watched().isEmpty());
    f.settle();
}

TEST(AutoRefresh, ARequestDuringARefreshQueuesExactlyOneMore) {
    UiFixture f;
    f.start();
    f.state->setDemoMode(false);
    f.state->createProfile("quill");
    f.settle();
    int refreshes = 0;
    QObject::connect(f.state.get(), &AppState::isRefreshingChanged, [&] {
        if (f.state->isRefreshing())
            ++refreshes;
    });
    f.state->requestRefresh();
    EXPECT_TRUE(f.state->isRequestedRefreshRunning());
    for (int i = 0; i < 5; ++i)
        f.state->requestRefresh();
    f.settle();
    EXPECT_EQ(refreshes, 2) << "the running one and exactly one more";
    EXPECT_FALSE(f.state->isRequestedRefreshRunning());
}
