// Counts that follow the work: a log written, a new day, only one refresh at a time.
#include "desktop/AutoRefresh.h"
#include "support/Await.h"
#include "support/KeptComputerKey.h"
#include "support/ServerProcess.h"
#include "support/StateFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sqlite3.h>

using namespace burnboard;
using namespace burnboard::test;

namespace {

// The desktop's own clock and calendar: the watcher's timers run on them.
struct DesktopFixture : StateFixture {
    DesktopFixture() {
        clockRuns = true;
        calendar.reset();
    }
    AppState& start() { return StateFixture::start(QStringLiteral("http://127.0.0.1:1")); }
};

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

// A profile whose one Claude Code session holds `line`, read once.
void refreshedWithOneLog(DesktopFixture& f, const QByteArray& line) {
    f.home.write(".claude/projects/app/session.jsonl", line);
    f.start();
    f.state->setDemoMode(false);
    f.state->createProfile("quill");
    f.settle();
    f.state->requestRefresh();
    f.settle();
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
        {"2026-12-15T22:30:00Z", berlin, 30 * 60'000 + 2'000},                  // 23:30 in Berlin
        {"2026-03-28T23:30:00Z", berlin, 22 * 3'600'000 + 30 * 60'000 + 2'000}, // 00:30 of a 23-hour day
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutoRefresh::msecsUntilNextDay(QDateTime::fromString(c.now, Qt::ISODate), c.calendar), c.expected)
            << c.now;
}

// The day's timer ran on the monotonic clock from when it was set, so a clock or time-zone
// change moved midnight without it until the next five-minute tick: a refresh sets it again.
TEST(AutoRefresh, EveryRefreshSetsTheNextDaysTimerAgain) {
    DesktopFixture f;
    refreshedWithOneLog(f, claudeLine("m1", 10));
    QDateTime now = QDateTime::fromString("2026-12-15T12:00:00Z", Qt::ISODate);
    AutoRefreshTiming timing;
    timing.clock = [&] { return now; };
    timing.calendar = [] { return Calendar{QTimeZone::utc(), Qt::Monday}; };
    AutoRefresh automatic(*f.state, timing);
    EXPECT_NEAR(automatic.msecsToNextDay(), 12 * 3'600'000 + 2'000, 1'000);
    now = QDateTime::fromString("2026-12-15T23:59:00Z", Qt::ISODate); // the clock was set forward
    f.state->requestRefresh();
    f.settle();
    EXPECT_NEAR(automatic.msecsToNextDay(), 62'000, 1'000);
}

TEST(AutoRefresh, ALineWrittenToALogShowsWithinSeconds) {
    DesktopFixture f;
    refreshedWithOneLog(f, claudeLine("m1", 10));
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

// A session writes a line every second or so for minutes: the refresh must not wait for a
// pause in the writing (it once did, restarting its delay at every write).
TEST(AutoRefresh, ALogWrittenWithoutPauseStillRefreshes) {
    DesktopFixture f;
    refreshedWithOneLog(f, claudeLine("m0", 1));
    AutoRefreshTiming timing;
    timing.debounceMsecs = 300;
    AutoRefresh automatic(*f.state, timing);
    EXPECT_TRUE(automatic.watchesEveryFile());
    QFile log(f.home.filePath(".claude/projects/app/session.jsonl"));
    ASSERT_TRUE(log.open(QIODevice::Append));
    bool seen = false;
    for (int i = 1; i <= 100 && !seen; ++i) { // a write every 50 ms, never a pause of 300
        log.write(claudeLine(("m" + QByteArray::number(i)).constData(), 1));
        log.flush();
        QTest::qWait(50);
        seen = total(*f.state) > 1;
    }
    EXPECT_TRUE(seen) << "no refresh while the log kept growing";
    log.close();
    f.settle();
}

TEST(AutoRefresh, ARequestDuringARefreshQueuesExactlyOneMore) {
    DesktopFixture f;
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

// The installed app as a user runs it, against the real server: a line Claude Code appends
// reaches the server's totals within ten seconds, with nobody pressing anything.
TEST(AutoRefresh, TheRunningAppSendsANewLogLineWithinTenSeconds) {
    ServerProcess server;
    server.start();
    TempDir home;
    const UserProfile profile = UserProfile::make("quill");
    {
        AppData data = AppData::empty();
        data.demoMode = false;
        data.backendURL = server.url();
        data.profile = profile;
        ASSERT_TRUE(LocalStore(home.filePath(".local/share/Burnboard"), [](const QString&) {}).save(data));
    }
    const QString log = ".claude/projects/app/session.jsonl";
    home.write(log, claudeLine("m1", 100));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "CLAUDE_CONFIG_DIR", "CODEX_HOME"})
        env.remove(name);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(BURNBOARD_EXECUTABLE, {});
    ASSERT_TRUE(app.waitForStarted());

    QNetworkAccessManager network;
    SyncClient client(&network, std::chrono::seconds(5));
    const auto onServer = [&]() -> qint64 {
        if (const auto key = test::keptComputerKey(home.filePath(".local/share/Burnboard/state.json"), server.url()))
            client.setComputerKey(profile.id, *key);
        try {
            for (const LeaderboardRow& row :
                 test::await(client.fetchLeaderboard(profile, Timeframe::today, server.url())))
                if (row.id == profile.id)
                    return row.totalTokens;
        } catch (const Error&) {
            // not registered yet
        }
        return -1;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return onServer() == 100; }, 30'000)) << "the first refresh at launch";
    QFile file(home.filePath(log));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(claudeLine("m2", 23));
    file.close();
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return onServer() == 123; }, 20'000)) << onServer();
    EXPECT_LE(clock.elapsed(), 10'000);
    app.terminate();
    EXPECT_TRUE(app.waitForFinished(20'000));
    // The id is a credential: the app's log never holds it.
    const QByteArray written = (app.readAllStandardError() + app.readAllStandardOutput()).toLower();
    const QString id = profile.id.toString(QUuid::WithoutBraces).toLower();
    EXPECT_FALSE(written.contains(id.toUtf8())) << written.constData();
    EXPECT_FALSE(written.contains(QString(id).remove('-').toUtf8())) << written.constData();
}

namespace {

QByteArray codexTurn(int total, int tokens) {
    return R"({"timestamp":")" + QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() +
           R"(","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"total_tokens":)" +
           QByteArray::number(total) + R"(},"last_token_usage":{"input_tokens":)" + QByteArray::number(tokens) +
           R"(,"output_tokens":0,"total_tokens":)" + QByteArray::number(tokens) + "}}}}\n";
}

void append(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(text);
}

QByteArray geminiAnswer(const char* id, int tokens) {
    return R"({"id":")" + QByteArray(id) + R"(","timestamp":")" +
           QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() +
           R"(","type":"gemini","content":"ok","tokens":{"input":)" + QByteArray::number(tokens) +
           R"(,"output":0,"cached":0,"thoughts":0,"tool":0,"total":)" + QByteArray::number(tokens) + "}}\n";
}

// OpenCode's database as its writer holds it: open, in write-ahead-log mode, so that writes
// land in the log beside it.
class OpenCodeWriter {
public:
    explicit OpenCodeWriter(const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        sqlite3_open(QFile::encodeName(path).constData(), &m_db);
        run("PRAGMA journal_mode=WAL");
        run("CREATE TABLE message (id TEXT PRIMARY KEY, session_id TEXT, time_created INTEGER, time_updated "
            "INTEGER, data TEXT)");
    }
    ~OpenCodeWriter() { sqlite3_close(m_db); }
    void answer(const char* id, int tokens) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        run(QStringLiteral("INSERT INTO message VALUES ('%1','s',%2,%2,'{\"role\":\"assistant\",\"time\":{"
                           "\"created\":%2},\"tokens\":{\"input\":%3,\"output\":0}}')")
                .arg(QLatin1String(id))
                .arg(now)
                .arg(tokens)
                .toStdString());
    }

private:
    void run(const std::string& sql) {
        ASSERT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3* m_db = nullptr;
};

std::unique_ptr<OpenCodeWriter> openCode;

} // namespace

// Log changes the watcher once lost: each case changes the logs after the watches are set,
// then writes more, and both must show within seconds without waiting for the periodic refresh.
namespace {
// Amp writes a thread whole to a temporary file and renames it over the thread.
void writeAmpThread(DesktopFixture& f, const std::vector<int>& answers) {
    // An answer keeps the time it finished at through every later write.
    static const QDateTime finished = QDateTime::currentDateTimeUtc().addSecs(-60);
    QByteArray messages;
    for (size_t i = 0; i < answers.size(); ++i)
        messages += (i ? "," : "") + QByteArray(R"({"role":"assistant","messageId":)") + QByteArray::number(int(i)) +
                    R"(,"usage":{"totalInputTokens":)" + QByteArray::number(answers[i] - 1) +
                    R"(,"outputTokens":1,"timestamp":")" +
                    finished.addSecs(int(i)).toString(Qt::ISODateWithMs).toUtf8() + R"("}})";
    const QString temporary = f.home.filePath(".local/share/amp/threads/T-1.json.amptmp");
    f.home.write(".local/share/amp/threads/T-1.json.amptmp", R"({"v":1,"id":"T-1","messages":[)" + messages + "]}");
    ASSERT_EQ(::rename(QFile::encodeName(temporary).constData(),
                       QFile::encodeName(f.home.filePath(".local/share/amp/threads/T-1.json")).constData()),
              0);
}

void writeDroidSettings(DesktopFixture& f, int tokens) {
    const QString folder = ".factory/sessions/-home-ana-app/";
    f.home.write(folder + "s1.settings.json.tmp",
                 R"({"tokenUsage":{"inputTokens":)" + QByteArray::number(tokens - 1) + R"(,"outputTokens":1}})");
    ASSERT_EQ(::rename(QFile::encodeName(f.home.filePath(folder + "s1.settings.json.tmp")).constData(),
                       QFile::encodeName(f.home.filePath(folder + "s1.settings.json")).constData()),
              0);
}

QByteArray kimiStep(const char* id, int tokens) {
    return R"({"timestamp":)" + QByteArray::number(QDateTime::currentSecsSinceEpoch() - 30) +
           R"(,"message":{"type":"StatusUpdate","payload":{"token_usage":{"input_other":)" +
           QByteArray::number(tokens - 1) + R"(,"output":1},"message_id":")" + id + "\"}}}\n";
}
} // namespace

TEST(AutoRefresh, ChangesTheWatcherOnceMissedShowWithinSeconds) {
    const struct Case {
        const char* name;
        int watchLimit;
        std::function<void(DesktopFixture&)> before; // the logs before the watches are set
        std::function<void(DesktopFixture&)> change;
        std::function<void(DesktopFixture&)> more;
        qint64 afterChange;
        qint64 afterMore;
    } cases[] = {
        {"a Codex folder made after the start", 0, [](DesktopFixture&) {},
         [](DesktopFixture& f) { f.home.write(".codex/sessions/2026/12/15/rollout-a.jsonl", codexTurn(1000, 1000)); },
         [](DesktopFixture& f) {
             append(f.home.filePath(".codex/sessions/2026/12/15/rollout-a.jsonl"), codexTurn(1500, 500));
         },
         10 + 1000, 10 + 1500},
        // `mkdir -p` makes one folder at a time: the app saw ~/.codex come before the log
        // folder, and then watched nothing that would tell of it (2 runs in 17 missed it).
        {"a Codex folder whose parent came first, on its own", 0, [](DesktopFixture&) {},
         [](DesktopFixture& f) {
             ASSERT_TRUE(QDir().mkpath(f.home.filePath(".codex")));
             QTest::qWait(500); // the app has seen ~/.codex alone
             f.home.write(".codex/sessions/2026/12/15/rollout-a.jsonl", codexTurn(1000, 1000));
         },
         [](DesktopFixture& f) {
             append(f.home.filePath(".codex/sessions/2026/12/15/rollout-a.jsonl"), codexTurn(1500, 500));
         },
         10 + 1000, 10 + 1500},
        {"a session replaced by a rename, then appended to", 0, [](DesktopFixture&) {},
         [](DesktopFixture& f) {
             const QString path = f.home.filePath(".claude/projects/app/session.jsonl");
             f.home.write(".claude/projects/app/.session.tmp", claudeLine("m1", 10) + claudeLine("m2", 20));
             ASSERT_EQ(::rename(QFile::encodeName(f.home.filePath(".claude/projects/app/.session.tmp")).constData(),
                                QFile::encodeName(path).constData()),
                       0);
         },
         [](DesktopFixture& f) {
             append(f.home.filePath(".claude/projects/app/session.jsonl"), claudeLine("m3", 300));
         },
         // m0, which the new session file no longer holds, was counted from that file: it stays.
         10 + 30, 10 + 330},
        {"a new session in a renamed folder", 0, [](DesktopFixture&) {},
         [](DesktopFixture& f) {
             ASSERT_TRUE(QDir(f.home.filePath(".claude/projects")).rename("app", "renamed"));
             f.home.write(".claude/projects/renamed/next.jsonl", claudeLine("m4", 40));
         },
         [](DesktopFixture& f) {
             append(f.home.filePath(".claude/projects/renamed/next.jsonl"), claudeLine("m5", 500));
         },
         50, 550},
        {"more files than the watch budget: the session being written is watched", 6,
         [](DesktopFixture& f) {
             for (int i = 0; i < 8; ++i)
                 f.home.write(QStringLiteral(".claude/projects/old/s%1.jsonl").arg(i),
                              claudeLine(("o" + QByteArray::number(i)).constData(), 1),
                              QDateTime::currentDateTimeUtc().addDays(-1));
         },
         [](DesktopFixture& f) { f.home.write(".claude/projects/app/new.jsonl", claudeLine("m6", 60)); },
         [](DesktopFixture& f) { append(f.home.filePath(".claude/projects/app/new.jsonl"), claudeLine("m7", 700)); },
         8 + 10 + 60, 8 + 10 + 760},
        {"a Gemini CLI project made after the start", 0, [](DesktopFixture&) {},
         [](DesktopFixture& f) {
             f.home.write(".gemini/tmp/app/chats/session-1.jsonl", R"({"sessionId":"s1","projectHash":"ab"})"
                                                                   "\n" +
                                                                       geminiAnswer("g1", 1000));
         },
         [](DesktopFixture& f) {
             append(f.home.filePath(".gemini/tmp/app/chats/session-1.jsonl"), geminiAnswer("g2", 500));
         },
         10 + 1000, 10 + 1500},
        {"an OpenCode database that its writer keeps open", 0,
         [](DesktopFixture& f) {
             openCode = std::make_unique<OpenCodeWriter>(f.home.filePath(".local/share/opencode/opencode.db"));
             openCode->answer("msg_1", 1);
         },
         [](DesktopFixture&) { openCode->answer("msg_2", 1000); },
         [](DesktopFixture&) { openCode->answer("msg_3", 500); }, 10 + 1 + 1000, 10 + 1 + 1500},
        // The second write has the first answer's figures grown, as when usage comes in late.
        {"an Amp thread written whole to a temporary file renamed over it", 0, [](DesktopFixture&) {},
         [](DesktopFixture& f) { writeAmpThread(f, {1000}); },
         [](DesktopFixture& f) {
             writeAmpThread(f, {1200, 500});
         },
         10 + 1000, 10 + 1700},
        {"a Kimi CLI session made after the start, deep below its folder", 0, [](DesktopFixture&) {},
         [](DesktopFixture& f) { f.home.write(".kimi/sessions/9a0b/s1/wire.jsonl", kimiStep("k1", 1000)); },
         [](DesktopFixture& f) { append(f.home.filePath(".kimi/sessions/9a0b/s1/wire.jsonl"), kimiStep("k2", 500)); },
         10 + 1000, 10 + 1500},
        // A running total: its file replaced whole, the second time with the total grown.
        {"a Factory Droid session made after the start, its settings rewritten", 0, [](DesktopFixture&) {},
         [](DesktopFixture& f) { writeDroidSettings(f, 1000); }, [](DesktopFixture& f) { writeDroidSettings(f, 1500); },
         10 + 1000, 10 + 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopFixture f;
        c.before(f);
        refreshedWithOneLog(f, claudeLine("m0", 10));
        AutoRefreshTiming timing;
        timing.debounceMsecs = 200;
        timing.periodMsecs = 10 * 60'000; // no periodic refresh comes to the rescue
        timing.watchLimit = c.watchLimit;
        AutoRefresh automatic(*f.state, timing);
        c.change(f);
        EXPECT_TRUE(QTest::qWaitFor([&] { return total(*f.state) == c.afterChange; }, 10'000)) << total(*f.state);
        f.settle();
        c.more(f);
        EXPECT_TRUE(QTest::qWaitFor([&] { return total(*f.state) == c.afterMore; }, 10'000)) << total(*f.state);
        f.settle();
        openCode.reset();
    }
}
