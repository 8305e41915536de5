#include "model/Timeframe.h"
#include "storage/LocalStore.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using burnboard::test::TempDir;

namespace {

struct ReportRun {
    int status;
    QByteArray out;
    QString err;
};

// Burnboard as a terminal without a display runs it, in a home of its own.
ReportRun runBurnboard(const QString& home, const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                             "XDG_CACHE_HOME", "XDG_STATE_HOME", "CLAUDE_CONFIG_DIR", "CODEX_HOME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(BURNBOARD_EXECUTABLE), arguments);
    EXPECT_TRUE(process.waitForFinished(60'000));
    return {process.exitCode(), process.readAllStandardOutput(), QString::fromUtf8(process.readAllStandardError())};
}

ReportRun report(const QString& home, const QStringList& arguments) {
    return runBurnboard(home, QStringList{QStringLiteral("report")} + arguments);
}

std::string claudeLine(const char* id, const QDateTime& when, int input, int output) {
    return R"({"type":"assistant","timestamp":")" + when.toString(Qt::ISODateWithMs).toStdString() +
           R"(","requestId":"r-)" + id + R"(","message":{"id":")" + id + R"(","usage":{"input_tokens":)" +
           std::to_string(input) + R"(,"output_tokens":)" + std::to_string(output) + "}}}\n";
}

} // namespace

// Today's answer counts in every period; one from before the month in none; an assistant
// that left no logs is not listed.
TEST(UsageReport, CountsThisComputersLogsPerPeriodWithoutADisplay) {
    TempDir home;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    home.write(".claude/projects/p/s.jsonl", QByteArray::fromStdString(claudeLine("m1", now.addSecs(-5), 1200, 34) +
                                                                       claudeLine("m0", now.addDays(-45), 900000, 1)));
    const ReportRun run = report(home.path(), {QStringLiteral("--json")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(run.out).object()[QStringLiteral("assistants")].toArray();
    ASSERT_EQ(rows.size(), 1) << run.out.toStdString();
    const QJsonObject claude = rows[0].toObject();
    EXPECT_EQ(claude[QStringLiteral("assistant")].toString(), QStringLiteral("Claude Code"));
    for (const char* period : {"today", "week", "month"})
        EXPECT_EQ(claude[QString::fromLatin1(period)].toInteger(), 1234) << period;

    const ReportRun table = report(home.path(), {});
    EXPECT_EQ(table.status, 0);
    EXPECT_TRUE(table.out.contains("Claude Code")) << table.out.toStdString();
    EXPECT_TRUE(table.out.contains("1,234")) << "grouped as the locale groups: " << table.out.toStdString();
}

TEST(UsageReport, AnUnknownOptionIsAnError) {
    TempDir home;
    const ReportRun run = report(home.path(), {QStringLiteral("--yearly")});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(run.err, QStringLiteral("burnboard report: unknown option --yearly\nTry 'burnboard --help'.\n"));
}

// Two answers today and one three days ago (or the month's first day, when that is later).
TEST(UsageReport, PeriodsDaysAndFormats) {
    TempDir home;
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime earlier =
        std::max(now.addDays(-3), QDateTime(QDate(now.date().year(), now.date().month(), 1), QTime(0, 30)));
    home.write(".claude/projects/p/s.jsonl",
               QByteArray::fromStdString(claudeLine("m1", now.addSecs(-5).toUTC(), 1000, 1) +
                                         claudeLine("m2", now.addSecs(-4).toUTC(), 2000, 2) +
                                         claudeLine("m3", earlier.toUTC(), 500, 5)));
    const QString today = now.date().toString(Qt::ISODate), before = earlier.date().toString(Qt::ISODate);
    const bool sameDay = earlier.date() == now.date();
    const struct {
        const char* name;
        QStringList arguments;
        QByteArray expected;
    } cases[] = {
        {"one period as CSV", {"--period", "month", "--csv"}, "assistant,month\nClaude Code,3508\n"},
        {"a line per day as CSV",
         {"--by", "day", "--csv"},
         sameDay ? "day,assistant,tokens\n" + today.toLatin1() + ",Claude Code,3508\n"
                 : "day,assistant,tokens\n" + before.toLatin1() + ",Claude Code,505\n" + today.toLatin1() +
                       ",Claude Code,3003\n"},
        {"today's days only",
         {"--by=day", "--period=today", "--csv"},
         "day,assistant,tokens\n" + today.toLatin1() + ",Claude Code," + (sameDay ? "3508" : "3003") + "\n"},
    };
    for (const auto& c : cases) {
        const ReportRun run = report(home.path(), c.arguments);
        EXPECT_EQ(run.status, 0) << c.name << run.err.toStdString();
        EXPECT_EQ(run.out, c.expected) << c.name;
    }
    const QJsonObject json = QJsonDocument::fromJson(report(home.path(), {"--json", "--period", "today"}).out).object();
    EXPECT_EQ(json["total"].toObject(), (QJsonObject{{"today", sameDay ? 3508 : 3003}}));
    const QJsonArray days =
        QJsonDocument::fromJson(report(home.path(), {"--json", "--since", today}).out).object()["days"].toArray();
    ASSERT_EQ(days.size(), 1);
    EXPECT_EQ(days[0].toObject()["day"].toString(), today);
}

// The line comes from the state the app saved, read as it lies on disk.
TEST(CommandLine, TheStatusLineReadsWhatTheAppSaved) {
    using namespace burnboard;
    TempDir home;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    AppData data = AppData::empty();
    data.profile = UserProfile::make("ana");
    data.usageEvents = {TokenUsageEvent::make(CodingApp::codex, now.addSecs(-5), 40'000, "t"),
                        TokenUsageEvent::make(CodingApp::claudeCode, now.addSecs(-4), 2'000, "t"),
                        TokenUsageEvent::make(CodingApp::claudeCode, now.addDays(-40), 9'000'000, "t")};
    data.friendTotals = FriendTotals{};
    const QDateTime today = startDate(Timeframe::today, now, Calendar::current());
    data.friendTotals->put(
        {Timeframe::today, today, now, {{QUuid::createUuid(), 90'000, {}}, {QUuid::createUuid(), 10, {}}}});
    LocalStore store(home.filePath(".local/share/Burnboard"), [](const QString&) {});
    ASSERT_TRUE(store.save(data));
    const ReportRun run = runBurnboard(home.path(), {"statusline"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(run.out), "42.0K today · Codex 40.0K · #2 of 3\n");
}

// The terminal's answers need no display; what is not understood is an error with status 2.
TEST(CommandLine, HelpVersionAndMistakesWithoutADisplay) {
    TempDir home;
    const struct {
        QStringList arguments;
        int status;
        const char* out; // contained in standard output
        const char* err; // standard error, whole
    } cases[] = {
        {{"--help"}, 0, "Usage: burnboard [LINK]", ""},
        {{"-h"}, 0, "burnboard statusline", ""},
        {{"report", "--help"}, 0, "Usage: burnboard [LINK]", ""},
        {{"--version"}, 0, "burnboard 0.", ""},
        {{"--frobnicate"}, 2, "", "burnboard: unknown option --frobnicate\nTry 'burnboard --help'.\n"},
        {{"report", "--period", "year"},
         2,
         "",
         "burnboard report: --period takes today, week or month\nTry 'burnboard --help'.\n"},
        {{"report", "--since", "yesterday"},
         2,
         "",
         "burnboard report: --since takes a day such as 2026-12-01\nTry 'burnboard --help'.\n"},
        {{"report", "--by"}, 2, "", "burnboard report: --by takes assistant or day\nTry 'burnboard --help'.\n"},
        {{"statusline", "--long"}, 2, "", "burnboard statusline: unknown option --long\nTry 'burnboard --help'.\n"},
        {{"statusline"}, 1, "", "burnboard statusline: nothing counted yet (start Burnboard once)\n"},
    };
    for (const auto& c : cases) {
        const ReportRun run = runBurnboard(home.path(), c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.out.contains(c.out)) << run.out.toStdString();
        EXPECT_EQ(run.err, QString::fromUtf8(c.err)) << c.arguments.join(' ').toStdString();
    }
    EXPECT_FALSE(QDir(home.filePath(".local/share/Burnboard")).exists()) << "nothing written for any of them";
}
