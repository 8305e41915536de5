#include "sources/LocalLogAdapters.h"
#include "sources/UsageAdapterError.h"
#include "support/Await.h"
#include "support/TempDir.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

using namespace burnboard;
using burnboard::test::await;
using burnboard::test::TempDir;

namespace {

const QDateTime distantPast(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);

// A temporary home folder for the duration of one test.
class Home {
public:
    Home() : m_oldHome(qgetenv("HOME")), m_oldConfig(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("HOME", m_dir.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
    }
    ~Home() {
        qputenv("HOME", m_oldHome);
        if (m_oldConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }
    QString path(const QString& relative = {}) const { return relative.isEmpty() ? m_dir.path() : m_dir.filePath(relative); }
    void mkdir(const QString& relative) const { QDir().mkpath(path(relative)); }
    void copyFixture(const QString& fixtureHome) const {
        QProcess::execute("cp", {"-r", QStringLiteral(BURNBOARD_FIXTURES "/") + fixtureHome + "/.", path()});
    }

private:
    TempDir m_dir;
    QByteArray m_oldHome, m_oldConfig;
};

qint64 total(const std::vector<TokenUsageEvent>& events) {
    qint64 sum = 0;
    for (const auto& e : events)
        sum += e.tokens;
    return sum;
}

} // namespace

TEST(LocalAdapters, DetectionTable) {
    const struct {
        const char* name;
        std::vector<QString> folders;
        bool claudeAvailable, claudeExact;
        std::vector<QString> claudePaths;
        bool codexAvailable, codexExact;
        std::vector<QString> codexPaths;
    } cases[] = {
        {"nothing", {}, false, false, {}, false, false, {}},
        {"canonical folders",
         {".claude/projects", ".codex/sessions"},
         true, true, {".claude/projects", ".claude"},
         true, true, {".codex/sessions", ".codex"}},
        {"only parents", {".claude", ".codex"}, true, false, {".claude"}, true, false, {".codex"}},
        {"other Codex places",
         {".config/openai", ".config/OpenAI"},
         false, false, {},
         true, false, {".config/openai", ".config/OpenAI"}},
    };
    for (const auto& c : cases) {
        Home home;
        for (const QString& folder : c.folders)
            home.mkdir(folder);
        const auto expand = [&](const std::vector<QString>& relative) {
            QStringList paths;
            for (const QString& r : relative)
                paths << home.path(r);
            return paths;
        };
        ClaudeCodeUsageAdapter claude(UsageSourceSettings::empty());
        CodexUsageAdapter codex(UsageSourceSettings::empty());
        const AdapterAvailability a = await(claude.detectAvailability());
        const AdapterAvailability b = await(codex.detectAvailability());
        EXPECT_EQ(a.app, CodingApp::claudeCode);
        EXPECT_EQ(a.isAvailable, c.claudeAvailable) << c.name;
        EXPECT_EQ(a.isExact, c.claudeExact) << c.name;
        EXPECT_EQ(a.detectedPaths, expand(c.claudePaths)) << c.name;
        EXPECT_EQ(a.message, c.claudeAvailable
                                 ? "Auto-connected to Claude Code local logs. No upload or file selection needed."
                                 : "Claude Code local project logs were not detected.");
        EXPECT_EQ(b.isAvailable, c.codexAvailable) << c.name;
        EXPECT_EQ(b.isExact, c.codexExact) << c.name;
        EXPECT_EQ(b.detectedPaths, expand(c.codexPaths)) << c.name;
        EXPECT_EQ(b.message, c.codexAvailable
                                 ? "Auto-connected to Codex local sessions. No upload or file selection needed."
                                 : "Codex local sessions were not detected.");
        for (const QString& path : a.detectedPaths + b.detectedPaths)
            EXPECT_FALSE(path.contains('~'));
    }
}

TEST(LocalAdapters, ClaudeCodeFetchesProjectsFolder) {
    Home home;
    home.copyFixture("claude-home");
    ClaudeCodeUsageAdapter adapter(UsageSourceSettings::empty());
    const auto events = await(adapter.fetchUsageSince(distantPast));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(total(events), 1150);
    EXPECT_EQ(events[0].app, CodingApp::claudeCode);
    EXPECT_EQ(events[0].sourceDescription, adapter.explainDataSource());
    EXPECT_TRUE(await(adapter.fetchUsageSince(QDateTime::currentDateTimeUtc().addDays(1))).empty())
        << "records before the date give an empty list, not an error";
}

TEST(LocalAdapters, MissingFoldersFetchNothing) {
    Home home;
    home.mkdir(".config/OpenAI");
    EXPECT_TRUE(await(ClaudeCodeUsageAdapter(UsageSourceSettings::empty()).fetchUsageSince(distantPast)).empty());
    EXPECT_TRUE(await(CodexUsageAdapter(UsageSourceSettings::empty()).fetchUsageSince(distantPast)).empty());
}

// A session's running total sits beside each turn's figures; only the turns count.
TEST(LocalAdapters, CodexCountsEachTurnOnceNotTheRunningTotals) {
    Home home;
    home.copyFixture("codex-home");
    CodexUsageAdapter adapter(UsageSourceSettings::empty());
    const auto events = await(adapter.fetchUsageSince(distantPast));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(total(events), 100 + 250 + 50);
    EXPECT_EQ(events[0].app, CodingApp::codex);
}

TEST(LocalAdapters, CodexFallsBackToWholeCodexFolder) {
    Home home;
    home.copyFixture("codex-home");
    QDir(home.path(".codex/sessions")).rename(home.path(".codex/sessions"), home.path(".codex/archive"));
    const auto events = await(CodexUsageAdapter(UsageSourceSettings::empty()).fetchUsageSince(distantPast));
    EXPECT_EQ(total(events), 400);
}

TEST(LocalAdapters, ExplanationsNameThisComputer) {
    EXPECT_EQ(ClaudeCodeUsageAdapter(UsageSourceSettings::empty()).explainDataSource(),
              "Claude Code auto-scans ~/.claude/projects on this computer for explicit token fields. Prompts, file "
              "names, code, and raw logs are not stored or synced.");
    EXPECT_EQ(CodexUsageAdapter(UsageSourceSettings::empty()).explainDataSource(),
              "Codex auto-scans local ~/.codex/sessions logs for explicit token usage events. No raw logs leave this "
              "computer.");
}
