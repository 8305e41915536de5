#include "support/TempDir.h"

#include <QProcess>

#include <gtest/gtest.h>

using burnboard::test::TempDir;

namespace {

struct CheckRun {
    int status;
    QString out;
    QString err;
};

CheckRun runCheck(const QStringList& arguments, const QString& workingDirectory = {}) {
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral(BURNBOARD_EXECUTABLE), arguments);
    EXPECT_TRUE(process.waitForFinished(60'000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

const QString fixtures = QStringLiteral(BURNBOARD_FIXTURES);

} // namespace

TEST(UsageFixtureCheck, CommandLineTable) {
    TempDir dir;
    const QString twoLines = dir.write("two.jsonl", "{\"total_tokens\":1200}\n{\"total_tokens\":1975}\n");
    const QString empty = dir.write("empty.txt", "");
    const QString usage = "Usage: Burnboard --usage-fixture /path/to/file [--expected-total 3175]\n";
    const struct {
        const char* name;
        QStringList arguments;
        int status;
        QString out;
    } cases[] = {
        {"match", {"--usage-fixture", twoLines, "--expected-total", "3175"}, 0, "events=2\ntotal=3175\n"},
        {"mismatch",
         {"--usage-fixture", twoLines, "--expected-total", "3000"},
         1,
         "events=2\ntotal=3175\nexpected=3000\n"},
        {"no expected", {"--usage-fixture", twoLines}, 0, "events=2\ntotal=3175\n"},
        {"option order", {"--expected-total", "+3175", "--usage-fixture", twoLines}, 0, "events=2\ntotal=3175\n"},
        {"unusable expected", {"--usage-fixture", twoLines, "--expected-total", "12.5"}, 0, "events=2\ntotal=3175\n"},
        {"expected as text", {"--usage-fixture", twoLines, "--expected-total", "abc"}, 0, "events=2\ntotal=3175\n"},
        {"expected without value", {"--usage-fixture", twoLines, "--expected-total"}, 0, "events=2\ntotal=3175\n"},
        {"first occurrences count",
         {"--usage-fixture", twoLines, "--expected-total", "1", "--expected-total", "3175", "--usage-fixture", empty},
         1,
         "events=2\ntotal=3175\nexpected=1\n"},
        {"empty file", {"--usage-fixture", empty, "--expected-total", "0"}, 0, "events=0\ntotal=0\n"},
        {"missing path",
         {"--usage-fixture", "no/such.jsonl", "--expected-total", "0"},
         1,
         "Local usage source does not exist: no/such.jsonl\n"},
        {"path missing after option", {"--usage-fixture"}, 2, usage},
        {"option last", {"--expected-total", "5", "--usage-fixture"}, 2, usage},
        {"directory of fixtures",
         {"--usage-fixture", fixtures + "/tree", "--expected-total", "1350"},
         0,
         "events=3\ntotal=1350\n"},
        {"sums saturate",
         {"--usage-fixture", fixtures + "/overflow.jsonl"},
         0,
         "events=2\ntotal=9223372036854775807\n"},
    };
    for (const auto& c : cases) {
        const CheckRun run = runCheck(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.out, c.out) << c.name;
        EXPECT_EQ(run.err, QString()) << c.name;
    }
}

TEST(UsageFixtureCheck, RelativePathFromWorkingDirectory) {
    const CheckRun run = runCheck({"--usage-fixture", "tree/claude/session.jsonl"}, fixtures);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "events=2\ntotal=1150\n");
}

TEST(UsageFixtureCheck, BadFilesNeverStopTheOthers) {
    TempDir dir;
    dir.write("good.jsonl", "{\"total_tokens\":10}\n");
    dir.write("deep.json", QByteArray(100'000, '{'));
    dir.write("binary.log", QByteArray("\x00\xff\xfe{\"total_tokens\":3}", 20));
    dir.write("truncated.json", "{\"usage\":{\"total_tokens\":");
    dir.write("huge.json", "{\"total_tokens\":1e300}");
    // An integer literal past 64 bits makes its document unreadable: skipped like any bad file.
    dir.write("bigint.json", "{\"total_tokens\":1" + QByteArray(30, '0') + "}");
    const CheckRun run = runCheck({"--usage-fixture", dir.path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "events=2\ntotal=9223372036854775807\n");
    EXPECT_EQ(run.err, QString());
}
