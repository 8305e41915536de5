#include "support/TempDir.h"

#include <QDateTime>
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

// The report as a terminal without a display runs it, in a home of its own.
ReportRun report(const QString& home, const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                             "XDG_CACHE_HOME", "XDG_STATE_HOME", "CLAUDE_CONFIG_DIR", "CODEX_HOME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(BURNBOARD_EXECUTABLE), QStringList{QStringLiteral("report")} + arguments);
    EXPECT_TRUE(process.waitForFinished(60'000));
    return {process.exitCode(), process.readAllStandardOutput(), QString::fromUtf8(process.readAllStandardError())};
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
    EXPECT_EQ(run.err, QStringLiteral("burnboard report: unknown option --yearly\n"));
}
