#include "logs/UsageAdapterError.h"
#include "sources/LocalLogAdapters.h"
#include "support/Await.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace burnboard;
using burnboard::test::await;
using burnboard::test::TempDir;

namespace {

const QDateTime distantPast(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);

// A temporary home folder for the duration of one test, without the assistants' variables.
class Home {
public:
    Home() {
        for (const char* name : variables) {
            m_old.push_back(qgetenv(name));
            m_had.push_back(qEnvironmentVariableIsSet(name));
            qunsetenv(name);
        }
        qputenv("HOME", m_dir.path().toUtf8());
    }
    ~Home() {
        for (size_t i = 0; i < std::size(variables); ++i) {
            if (m_had[i])
                qputenv(variables[i], m_old[i]);
            else
                qunsetenv(variables[i]);
        }
    }
    QString path(const QString& relative = {}) const {
        return relative.isEmpty() ? m_dir.path() : m_dir.filePath(relative);
    }
    void mkdir(const QString& relative) const { QDir().mkpath(path(relative)); }
    void copyFixture(const QString& fixtureHome) const {
        QProcess::execute("cp", {"-r", QStringLiteral(BURNBOARD_FIXTURES "/") + fixtureHome + "/.", path()});
    }
    void write(const QString& relative, const QByteArray& content) const { m_dir.write(relative, content); }

private:
    static constexpr const char* variables[] = {"HOME", "XDG_CONFIG_HOME", "CLAUDE_CONFIG_DIR", "CODEX_HOME"};
    TempDir m_dir;
    std::vector<QByteArray> m_old;
    std::vector<bool> m_had;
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
         true,
         true,
         {".claude/projects", ".claude"},
         true,
         true,
         {".codex/sessions", ".codex"}},
        {"only parents", {".claude", ".codex"}, true, false, {".claude"}, true, false, {".codex"}},
        {"other Codex places",
         {".config/openai", ".config/OpenAI"},
         false,
         false,
         {},
         true,
         false,
         {".config/openai", ".config/OpenAI"}},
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

// Newer installs keep Claude Code's data in ~/.config/claude or where CLAUDE_CONFIG_DIR
// points (a list), and Codex's where CODEX_HOME points; one file reached twice counts once.
TEST(LocalAdapters, ConfiguredFoldersAreDetectedAndReadOnce) {
    Home home;
    const QByteArray claudeLine =
        R"({"type":"assistant","message":{"id":"m1","usage":{"input_tokens":7,"output_tokens":3}},"requestId":"r1","timestamp":"2025-11-29T15:18:19.537Z"})"
        "\n";
    home.write(".config/claude/projects/p/a.jsonl", claudeLine);
    home.write("elsewhere/claude/projects/p/b.jsonl", QByteArray(claudeLine).replace("m1", "m2"));
    home.write(
        "elsewhere/codex/sessions/2025/11/29/r.jsonl",
        R"({"timestamp":"2025-11-29T10:00:09.000Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"total_tokens":50},"last_token_usage":{"input_tokens":40,"output_tokens":10,"total_tokens":50}}}})"
        "\n");
    qputenv("CLAUDE_CONFIG_DIR", (home.path("elsewhere/claude") + ", ~/.config/claude,").toUtf8());
    qputenv("CODEX_HOME", home.path("elsewhere/codex").toUtf8());

    ClaudeCodeUsageAdapter claude(UsageSourceSettings::empty());
    const AdapterAvailability a = await(claude.detectAvailability());
    EXPECT_TRUE(a.isAvailable);
    EXPECT_TRUE(a.isExact);
    EXPECT_EQ(a.detectedPaths,
              (QStringList{home.path("elsewhere/claude/projects"), home.path(".config/claude/projects"),
                           home.path("elsewhere/claude"), home.path(".config/claude")}));
    EXPECT_EQ(total(await(claude.fetchUsageSince(distantPast))), 20) << "each folder once";

    CodexUsageAdapter codex(UsageSourceSettings::empty());
    const AdapterAvailability b = await(codex.detectAvailability());
    EXPECT_TRUE(b.isExact);
    EXPECT_EQ(b.detectedPaths, (QStringList{home.path("elsewhere/codex/sessions"), home.path("elsewhere/codex")}));
    EXPECT_EQ(total(await(codex.fetchUsageSince(distantPast))), 50);

    // The same folder named twice, once through a link: its files count once.
    QFile::link(home.path("elsewhere/codex"), home.path(".codex"));
    EXPECT_EQ(total(await(CodexUsageAdapter(UsageSourceSettings::empty()).fetchUsageSince(distantPast))), 50);
}

TEST(LocalAdapters, ExplanationsNameThisComputer) {
    EXPECT_EQ(ClaudeCodeUsageAdapter(UsageSourceSettings::empty()).explainDataSource(),
              "Claude Code auto-scans ~/.claude/projects on this computer for explicit token fields. Prompts, file "
              "names, code, and raw logs are not stored or synced.");
    EXPECT_EQ(CodexUsageAdapter(UsageSourceSettings::empty()).explainDataSource(),
              "Codex auto-scans local ~/.codex/sessions logs for explicit token usage events. No raw logs leave this "
              "computer.");
}
