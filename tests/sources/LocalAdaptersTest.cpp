/*
 * Checks that the local log adapters find each assistant's folders and databases and count the
 * tokens in them. Each test that touches files first creates a Home, which points HOME at a
 * temporary folder and clears the related variables; it then sets its own variables, writes logs
 * there and asks adapters for availability and events. The order matters, because creating a Home
 * wipes variables set before it. Table tests create a new Home per case, so no case sees another's
 * files. The environment belongs to the whole process, so these tests cannot run side by side in
 * threads of one process.
 */
#include "logs/UsageAdapterError.h"
#include "sources/LocalLogAdapters.h"
#include "support/Await.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace burnboard;
using burnboard::test::await;
using burnboard::test::TempDir;

namespace {

// The start of the year 1, earlier than any record here, so fetches that use it filter nothing out
// by date.
const QDateTime distantPast(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);

// A temporary home folder for the duration of one test, without the assistants' variables.
class Home {
public:
    Home() {
        // m_old and m_had run parallel to the list from variables(), which the destructor builds
        // again. It must therefore give the same names in the same order both times.
        for (const char* name : variables()) {
            m_old.push_back(qgetenv(name));
            // qgetenv gives an empty value both for an unset variable and for one set to nothing,
            // so this flag is needed to restore each as it was.
            m_had.push_back(qEnvironmentVariableIsSet(name));
            qunsetenv(name);
        }
        // HOME is itself in the list, so its real value has been saved by now and comes back in
        // the destructor.
        qputenv("HOME", m_dir.path().toUtf8());
    }
    // The body runs before the members are destroyed, so the environment no longer points at the
    // temporary folder when that goes away.
    ~Home() {
        const std::vector<const char*> names = variables();
        for (size_t i = 0; i < names.size(); ++i) {
            if (m_had[i])
                qputenv(names[i], m_old[i]);
            else
                qunsetenv(names[i]);
        }
    }
    // Without an argument this is the home folder itself.
    QString path(const QString& relative = {}) const {
        return relative.isEmpty() ? m_dir.path() : m_dir.filePath(relative);
    }
    void mkdir(const QString& relative) const { QDir().mkpath(path(relative)); }
    // The "/." at the end makes cp copy what is inside the fixture folder, dot folders included,
    // and not the folder itself. The call returns once cp has ended, so the files are there for
    // the next line of the test.
    void copyFixture(const QString& fixtureHome) const {
        QProcess::execute("cp", {"-r", QStringLiteral(BURNBOARD_FIXTURES "/") + fixtureHome + "/.", path()});
    }
    void write(const QString& relative, const QByteArray& content) const { m_dir.write(relative, content); }

private:
    // The home, the desktop's folders, and every variable an assistant's description names.
    static std::vector<const char*> variables() {
        std::vector<const char*> names{"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
        for (const Assistant* assistant : assistants::table) {
            for (const char* name : assistant->variables) {
                // Several assistants may name the same variable, and it must be listed once. A
                // second entry would be saved after the first had already unset it, and the
                // destructor would restore the value and then unset it again. The names are
                // compared by content because equal names may lie at different addresses.
                if (std::none_of(names.begin(), names.end(), [&](const char* n) { return qstrcmp(n, name) == 0; }))
                    names.push_back(name);
            }
        }
        return names;
    }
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

// A database as OpenCode (and Kilo Code 7) keep theirs: one answer of 30 tokens, its own in
// every file.
template <typename Home> void writeOpenCodeDatabase(const Home& home, const QString& file) {
    // Numbers the databases across all tests, which gives each answer its own id and creation
    // time. Two databases in one home then hold two different answers, so the Kilo Code case can
    // expect 30 + 30.
    static int made = 0;
    const QString n = QString::number(++made);
    // sqlite3 creates the database file but not the folders above it.
    home.mkdir(QFileInfo(file).path());
    // Runs the command-line tool and waits for it, so the database is complete before an adapter
    // opens it. The padded number completes a time in milliseconds: 176722560 and 0001 make
    // 1767225600001. Input 10 and output 20 are the answer's 30 tokens; the other counts are zero.
    QProcess::execute("sqlite3", {home.path(file),
                                  "CREATE TABLE message (id TEXT PRIMARY KEY, session_id TEXT, time_created INTEGER, "
                                  "time_updated INTEGER, data TEXT); INSERT INTO message VALUES ('msg_" +
                                      n + "','s',1,1,'{\"role\":\"assistant\",\"time\":{\"created\":176722560" +
                                      n.rightJustified(4, '0') +
                                      "},\"tokens\":{\"input\":10,\"output\":20,\"reasoning\":0,\"cache\":{"
                                      "\"read\":0,\"write\":0}}}');"});
}

} // namespace

// Every assistant read from files is found from its description alone: not at all in an empty
// home, exactly once its first log folder is there.
TEST(LocalAdapters, EveryDescribedAssistantIsFoundInItsFirstLogFolder) {
    // The adapters are made before any Home exists and still have to report folders inside it, so
    // they must look up the home folder when asked, not when constructed.
    for (const auto& adapter : localLogAdapters(UsageSourceSettings::empty())) {
        const Assistant& description = *adapter->app().description();
        SCOPED_TRACE(description.name.toString().toStdString());
        Home home;
        const AdapterAvailability none = await(adapter->detectAvailability());
        EXPECT_FALSE(none.isAvailable);
        EXPECT_EQ(none.message, QString::fromUtf8(description.notFound));
        EXPECT_TRUE(adapter->fetchPaths().isEmpty());
        // Even with nothing found, the adapter names folders whose appearance would matter.
        EXPECT_FALSE(adapter->awaitedFolders().isEmpty());

        // value(0) gives an empty string when there are no folders, which the check below then
        // reports, where indexing would be invalid.
        const QString folder = adapter->logFolders().value(0);
        // Has to be an ASSERT: the next step creates this folder, and it must not do so outside
        // the temporary home. The added slash rules out a neighbouring folder whose name merely
        // starts the same way.
        ASSERT_TRUE(folder.startsWith(home.path() + '/')) << folder.toStdString();
        QDir().mkpath(folder);
        // The same adapter object is asked again, so its earlier "not found" must not have been
        // remembered.
        const AdapterAvailability found = await(adapter->detectAvailability());
        EXPECT_TRUE(found.isAvailable);
        EXPECT_TRUE(found.isExact);
        EXPECT_TRUE(found.detectedPaths.contains(folder));
        EXPECT_EQ(found.message, QString::fromUtf8(description.found));
        EXPECT_EQ(adapter->explainDataSource(), QString::fromUtf8(description.explanation));
    }
}

TEST(LocalAdapters, DetectionTable) {
    // Available means that some known folder exists; exact means that the log folder itself does.
    // With only .claude present, Claude Code is available but not exact. The expected paths are in
    // order, log folder before its parent. The two OpenAI spellings are separate folders on a
    // case-sensitive file system and count for Codex alone.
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
        // Keeps the order of the table, since the lists are compared element by element.
        const auto expand = [&](const std::vector<QString>& relative) {
            QStringList paths;
            for (const QString& r : relative)
                paths << home.path(r);
            return paths;
        };
        LocalLogAdapter claude(CodingApp::claudeCode, UsageSourceSettings::empty());
        LocalLogAdapter codex(CodingApp::codex, UsageSourceSettings::empty());
        const AdapterAvailability a = await(claude.detectAvailability());
        const AdapterAvailability b = await(codex.detectAvailability());
        EXPECT_EQ(a.app, CodingApp::claudeCode);
        EXPECT_EQ(a.isAvailable, c.claudeAvailable) << c.name;
        EXPECT_EQ(a.isExact, c.claudeExact) << c.name;
        EXPECT_EQ(a.detectedPaths, expand(c.claudePaths)) << c.name;
        // The message follows availability alone: a folder that is not exact still reads as
        // connected.
        EXPECT_EQ(a.message, c.claudeAvailable
                                 ? "Auto-connected to Claude Code local logs. No upload or file selection needed."
                                 : "Claude Code local project logs were not detected.");
        EXPECT_EQ(b.isAvailable, c.codexAvailable) << c.name;
        EXPECT_EQ(b.isExact, c.codexExact) << c.name;
        EXPECT_EQ(b.detectedPaths, expand(c.codexPaths)) << c.name;
        EXPECT_EQ(b.message, c.codexAvailable
                                 ? "Auto-connected to Codex local sessions. No upload or file selection needed."
                                 : "Codex local sessions were not detected.");
        // A path with "~" left in it would be of no use to file calls, which do not expand it.
        for (const QString& path : a.detectedPaths + b.detectedPaths)
            EXPECT_FALSE(path.contains('~'));
    }
}

TEST(LocalAdapters, ClaudeCodeFetchesProjectsFolder) {
    Home home;
    home.copyFixture("claude-home");
    LocalLogAdapter adapter(CodingApp::claudeCode, UsageSourceSettings::empty());
    const auto events = await(adapter.fetchUsageSince(distantPast));
    // ASSERT, because the first event is read below and an empty list would make that access
    // invalid.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(total(events), 1150);
    EXPECT_EQ(events[0].app, CodingApp::claudeCode);
    EXPECT_EQ(events[0].sourceDescription, adapter.explainDataSource());
    EXPECT_TRUE(await(adapter.fetchUsageSince(QDateTime::currentDateTimeUtc().addDays(1))).empty())
        << "records before the date give an empty list, not an error";
}

TEST(LocalAdapters, MissingFoldersFetchNothing) {
    Home home;
    // Codex is detected through this folder, but it holds no logs, while Claude Code has no folder
    // at all. Both have to end in an empty list without an exception.
    home.mkdir(".config/OpenAI");
    EXPECT_TRUE(await(LocalLogAdapter(CodingApp::claudeCode, UsageSourceSettings::empty()).fetchUsageSince(distantPast))
                    .empty());
    EXPECT_TRUE(
        await(LocalLogAdapter(CodingApp::codex, UsageSourceSettings::empty()).fetchUsageSince(distantPast)).empty());
}

// A session's running total sits beside each turn's figures; only the turns count.
TEST(LocalAdapters, CodexCountsEachTurnOnceNotTheRunningTotals) {
    Home home;
    home.copyFixture("codex-home");
    LocalLogAdapter adapter(CodingApp::codex, UsageSourceSettings::empty());
    const auto events = await(adapter.fetchUsageSince(distantPast));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(total(events), 100 + 250 + 50);
    EXPECT_EQ(events[0].app, CodingApp::codex);
}

TEST(LocalAdapters, CodexFallsBackToWholeCodexFolder) {
    Home home;
    home.copyFixture("codex-home");
    // Both arguments are absolute, so the QDir's own path plays no part. After the move the logs
    // can only be reached through .codex as a whole, and the total has to stay at the 400 of the
    // sessions folder.
    QDir(home.path(".codex/sessions")).rename(home.path(".codex/sessions"), home.path(".codex/archive"));
    const auto events =
        await(LocalLogAdapter(CodingApp::codex, UsageSourceSettings::empty()).fetchUsageSince(distantPast));
    EXPECT_EQ(total(events), 400);
}

// Newer installs keep Claude Code's data in ~/.config/claude or where CLAUDE_CONFIG_DIR
// points (a list), and Codex's where CODEX_HOME points; one file reached twice counts once.
TEST(LocalAdapters, ConfiguredFoldersAreDetectedAndReadOnce) {
    Home home;
    // One answer of 7 + 3 = 10 tokens.
    const QByteArray claudeLine =
        R"({"type":"assistant","message":{"id":"m1","usage":{"input_tokens":7,"output_tokens":3}},"requestId":"r1","timestamp":"2025-11-29T15:18:19.537Z"})"
        "\n";
    home.write(".config/claude/projects/p/a.jsonl", claudeLine);
    // Works on a copy because replace() changes the array in place. With an id of its own this is
    // a second answer, which brings the expected total to 20.
    home.write("elsewhere/claude/projects/p/b.jsonl", QByteArray(claudeLine).replace("m1", "m2"));
    home.write(
        "elsewhere/codex/sessions/2025/11/29/r.jsonl",
        R"({"timestamp":"2025-11-29T10:00:09.000Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"total_tokens":50},"last_token_usage":{"input_tokens":40,"output_tokens":10,"total_tokens":50}}}})"
        "\n");
    // The list tries a plain path, a space after the comma, a "~" to expand and an empty last
    // entry. Its second folder is one of the usual places as well, and may still appear only once
    // in the result.
    qputenv("CLAUDE_CONFIG_DIR", (home.path("elsewhere/claude") + ", ~/.config/claude,").toUtf8());
    qputenv("CODEX_HOME", home.path("elsewhere/codex").toUtf8());

    LocalLogAdapter claude(CodingApp::claudeCode, UsageSourceSettings::empty());
    const AdapterAvailability a = await(claude.detectAvailability());
    EXPECT_TRUE(a.isAvailable);
    EXPECT_TRUE(a.isExact);
    // All log folders come first, in the order of the variable, then their parents in the same
    // order. The extra parentheses keep the macro from splitting its arguments at the commas
    // inside the braces.
    EXPECT_EQ(a.detectedPaths,
              (QStringList{home.path("elsewhere/claude/projects"), home.path(".config/claude/projects"),
                           home.path("elsewhere/claude"), home.path(".config/claude")}));
    EXPECT_EQ(total(await(claude.fetchUsageSince(distantPast))), 20) << "each folder once";

    LocalLogAdapter codex(CodingApp::codex, UsageSourceSettings::empty());
    const AdapterAvailability b = await(codex.detectAvailability());
    EXPECT_TRUE(b.isExact);
    EXPECT_EQ(b.detectedPaths, (QStringList{home.path("elsewhere/codex/sessions"), home.path("elsewhere/codex")}));
    // The line gives 50 both as the turn and as the running total; counting both would make 100.
    EXPECT_EQ(total(await(codex.fetchUsageSince(distantPast))), 50);

    // The same folder named twice, once through a link: its files count once.
    QFile::link(home.path("elsewhere/codex"), home.path(".codex"));
    // The one session file now has two paths, under elsewhere/codex and under .codex, so comparing
    // paths as written would count it twice and give 100.
    EXPECT_EQ(
        total(await(LocalLogAdapter(CodingApp::codex, UsageSourceSettings::empty()).fetchUsageSince(distantPast))), 50);
}

// Needs no Home: the text is fixed and keeps its "~", unlike the detected paths.
TEST(LocalAdapters, ExplanationsNameThisComputer) {
    EXPECT_EQ(LocalLogAdapter(CodingApp::claudeCode, UsageSourceSettings::empty()).explainDataSource(),
              "Claude Code auto-scans ~/.claude/projects on this computer for explicit token fields. Prompts, file "
              "names, code, and raw logs are not stored or synced.");
    EXPECT_EQ(LocalLogAdapter(CodingApp::codex, UsageSourceSettings::empty()).explainDataSource(),
              "Codex auto-scans local ~/.codex/sessions logs for explicit token usage events. No raw logs leave this "
              "computer.");
}

// Each newer assistant is found in its usual place and where its variable points: Gemini CLI's
// variable stands for the home folder (.gemini below it), Copilot CLI's for its own folder,
// and OpenCode keeps a database per release channel in the data folder, or where OPENCODE_DB
// names one.
TEST(LocalAdapters, NewerAssistantsAreFoundWhereTheirVariablesPoint) {
    // The 8 cached tokens are already part of the input, so the answer counts 10 + 5 + 1 + 0 = 16
    // and not 24.
    const QByteArray gemini =
        R"({"sessionId":"s1","projectHash":"ab"})"
        "\n"
        R"({"id":"m1","timestamp":"2026-05-01T10:00:09.000Z","type":"gemini","tokens":{"input":10,"output":5,"cached":8,"thoughts":1,"tool":0,"total":16}})"
        "\n";
    // This record has no total of its own; 20 + 4 = 24 has to be added up.
    const QByteArray copilot =
        R"({"type":"session.usage_record","data":{"usage":{"inputTokens":20,"outputTokens":4,"accounting":{"usageId":"u1"}}},"id":"e1","timestamp":"2026-11-03T12:00:01.000Z"})"
        "\n";
    // A value that starts with "!" is set without the mark and as it stands; the others become
    // absolute paths inside the home. This is how the table expresses relative values. For
    // OPENCODE_DB a relative value is valid and counts from OpenCode's data folder, while the
    // other variables are ignored when relative. An expected total of 0 also means that the
    // assistant must not be detected.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, QString>> variables; // value relative to the home
        std::vector<QString> files;
        qint64 gemini, openCode, copilot;
    } cases[] = {
        {"usual places",
         {},
         {".gemini/tmp/proj/chats/s.jsonl", ".copilot/session-state/s0/events.jsonl",
          ".local/share/opencode/opencode.db"},
         16,
         30,
         24},
        {"where the variables point",
         {{"GEMINI_CLI_HOME", "g"}, {"COPILOT_HOME", "c"}, {"XDG_DATA_HOME", "d"}},
         {"g/.gemini/tmp/proj/chats/s.jsonl", "c/session-state/s0/events.jsonl", "d/opencode/opencode-local.db"},
         16,
         30,
         24},
        {"a database named by its own variable, relative to the data folder",
         {{"OPENCODE_DB", "!custom/usage.db"}},
         {".local/share/opencode/custom/usage.db"},
         0,
         30,
         0},
        {"variables that are not absolute folders are left out",
         {{"GEMINI_CLI_HOME", "!relative"}, {"COPILOT_HOME", "!relative"}},
         {"relative/.gemini/tmp/proj/chats/s.jsonl", "relative/session-state/s0/events.jsonl"},
         0,
         0,
         0},
    };
    for (const auto& c : cases) {
        Home home;
        // Has to come after the Home above, which clears these variables.
        for (const auto& [name, value] : c.variables)
            qputenv(name, (value.startsWith('!') ? value.mid(1) : home.path(value)).toUtf8());
        for (const QString& file : c.files) {
            if (file.endsWith(".db")) {
                writeOpenCodeDatabase(home, file);
            } else {
                // Only the Gemini files have "gemini" in their path, so the name is enough to pick
                // the content.
                home.write(file, file.contains("gemini") ? gemini : copilot);
            }
        }
        LocalLogAdapter geminiAdapter(CodingApp::geminiCli, UsageSourceSettings::empty());
        LocalLogAdapter openCodeAdapter(CodingApp::openCode, UsageSourceSettings::empty());
        LocalLogAdapter copilotAdapter(CodingApp::copilotCli, UsageSourceSettings::empty());
        EXPECT_EQ(total(await(geminiAdapter.fetchUsageSince(distantPast))), c.gemini) << c.name;
        EXPECT_EQ(total(await(openCodeAdapter.fetchUsageSince(distantPast))), c.openCode) << c.name;
        EXPECT_EQ(total(await(copilotAdapter.fetchUsageSince(distantPast))), c.copilot) << c.name;
        // The expected total doubles as the expected availability. That works because each file an
        // adapter can reach in this table holds tokens.
        EXPECT_EQ(await(geminiAdapter.detectAvailability()).isAvailable, c.gemini > 0) << c.name;
        EXPECT_EQ(await(copilotAdapter.detectAvailability()).isAvailable, c.copilot > 0) << c.name;
        const AdapterAvailability openCode = await(openCodeAdapter.detectAvailability());
        EXPECT_EQ(openCode.isAvailable, c.openCode > 0) << c.name;
        EXPECT_EQ(openCode.message, c.openCode > 0
                                        ? "Auto-connected to OpenCode local data. No upload or file selection needed."
                                        : "OpenCode local data was not detected.")
            << c.name;
    }
}

// Amp keeps its threads in the data folder; Qwen Code's sessions lie in projects/ of its home or
// of a runtime folder of their own, the first versions' in tmp/; Kimi CLI's in sessions/ of its
// share folder.
TEST(LocalAdapters, AmpQwenAndKimiAreFoundWhereTheirVariablesPoint) {
    // totalInputTokens is the sum of the three input figures (0 + 10 + 20), so adding it as well
    // would give 65 in place of 35.
    const QByteArray amp =
        R"({"v":3,"id":"T-1","created":1767225600000,"messages":[{"role":"assistant","messageId":1,"usage":{"inputTokens":0,"outputTokens":5,"cacheCreationInputTokens":10,"cacheReadInputTokens":20,"totalInputTokens":30,"timestamp":"2026-05-01T10:00:00.000Z"}}]})";
    const QByteArray qwen =
        R"({"uuid":"u1","sessionId":"s1","timestamp":"2026-05-01T10:00:00.000Z","type":"assistant","usageMetadata":{"promptTokenCount":40,"candidatesTokenCount":7,"totalTokenCount":47}})"
        "\n";
    // The older format is one JSON document with a list of messages, not a line per message. Its 5
    // tokens join the 47 of the newer file, which makes the 52 in the table.
    const QByteArray qwenOlder =
        R"({"sessionId":"s0","projectHash":"ab","messages":[{"id":"m1","timestamp":"2026-05-01T10:00:00.000Z","type":"qwen","tokens":{"input":3,"output":2,"total":5}}]})";
    // The time here is in seconds with a fraction, not in milliseconds. The four figures do not
    // overlap: 1 + 2 + 3 + 4 = 10.
    const QByteArray kimi =
        R"({"timestamp":1767225600.5,"message":{"type":"StatusUpdate","payload":{"token_usage":{"input_other":1,"output":2,"input_cache_read":3,"input_cache_creation":4},"message_id":"m1"}}})"
        "\n";
    // In the second case the newer Qwen sessions lie under the runtime folder r and the older ones
    // under the home q. Both have to be read to reach 52, so QWEN_RUNTIME_DIR adds to QWEN_HOME
    // and does not replace it.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, QString>> variables; // value relative to the home
        std::vector<QString> files;
        qint64 amp, qwen, kimi;
    } cases[] = {
        {"usual places",
         {},
         {".local/share/amp/threads/T-1.json", ".qwen/projects/-home-ana/chats/s1.jsonl",
          ".qwen/tmp/ab/chats/session-1.json", ".kimi/sessions/h/s/wire.jsonl"},
         35,
         52,
         10},
        {"where the variables point",
         {{"XDG_DATA_HOME", "d"}, {"QWEN_HOME", "q"}, {"QWEN_RUNTIME_DIR", "r"}, {"KIMI_SHARE_DIR", "k"}},
         {"d/amp/threads/T-1.json", "r/projects/-home-ana/chats/s1.jsonl", "q/tmp/ab/chats/session-1.json",
          "k/sessions/h/s/wire.jsonl"},
         35,
         52,
         10},
        {"variables that are not absolute folders are left out",
         {{"QWEN_HOME", "!relative"}, {"KIMI_SHARE_DIR", "!relative"}},
         {"relative/projects/-home-ana/chats/s1.jsonl", "relative/sessions/h/s/wire.jsonl"},
         0,
         0,
         0},
    };
    for (const auto& c : cases) {
        Home home;
        for (const auto& [name, value] : c.variables)
            qputenv(name, (value.startsWith('!') ? value.mid(1) : home.path(value)).toUtf8());
        // The order of these checks picks the content. "session-" with its hyphen matches only the
        // older Qwen file, since Kimi's folder is called "sessions", and whatever is left over is
        // a newer Qwen session.
        for (const QString& file : c.files)
            home.write(file, file.contains("amp")        ? amp
                             : file.contains("session-") ? qwenOlder
                             : file.contains("wire")     ? kimi
                                                         : qwen);
        LocalLogAdapter ampAdapter(CodingApp::amp, UsageSourceSettings::empty());
        LocalLogAdapter qwenAdapter(CodingApp::qwenCode, UsageSourceSettings::empty());
        LocalLogAdapter kimiAdapter(CodingApp::kimiCli, UsageSourceSettings::empty());
        EXPECT_EQ(total(await(ampAdapter.fetchUsageSince(distantPast))), c.amp) << c.name;
        EXPECT_EQ(total(await(qwenAdapter.fetchUsageSince(distantPast))), c.qwen) << c.name;
        EXPECT_EQ(total(await(kimiAdapter.fetchUsageSince(distantPast))), c.kimi) << c.name;
        EXPECT_EQ(await(ampAdapter.detectAvailability()).isAvailable, c.amp > 0) << c.name;
        EXPECT_EQ(await(qwenAdapter.detectAvailability()).isAvailable, c.qwen > 0) << c.name;
        EXPECT_EQ(await(kimiAdapter.detectAvailability()).isAvailable, c.kimi > 0) << c.name;
    }
}

// Cline, Roo Code and Kilo Code keep their tasks in the storage of whichever editor runs them;
// Cline also in its own data folder, where its newer sessions lie too.
TEST(LocalAdapters, EditorAgentsAreFoundInEveryEditorsStorage) {
    // The figures sit in a JSON text inside the JSON, so it takes a second parse to reach them: 40
    // + 2 = 42.
    const QByteArray task =
        R"([{"ts":1767225600000,"type":"say","say":"api_req_started","text":"{\"tokensIn\":40,\"tokensOut\":2,\"cacheWrites\":0,\"cacheReads\":0,\"apiProtocol\":\"openai\"}"}])";
    // A newer Cline session with 30 + 3 = 33 tokens, a number that sets it apart from a task in
    // the totals.
    const QByteArray session =
        R"({"version":1,"sessionId":"s1","messages":[{"id":"m1","role":"assistant","ts":1767225600000,"metrics":{"inputTokens":30,"outputTokens":3}}]})";
    // The 84 are two tasks with the same content in different folders; both count. XDG_DATA_HOME
    // replaces the usual data folder, so the database left in .local/share adds nothing, while the
    // one named by KILO_DB is read beside d/kilo/kilo.db. CLINE_DATA_DIR wins over CLINE_DIR: only
    // the task under d counts, 42 and not 84.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, QString>> variables; // value relative to the home
        std::vector<QString> files;
        qint64 cline, roo, kilo;
    } cases[] = {
        {"VS Code, VSCodium and Cursor, and Cline's own folder",
         {},
         {".config/Code/User/globalStorage/saoudrizwan.claude-dev/tasks/1767225600000/ui_messages.json",
          ".config/VSCodium/User/globalStorage/rooveterinaryinc.roo-cline/tasks/0a1b/ui_messages.json",
          ".config/Cursor/User/globalStorage/kilocode.kilo-code/tasks/0a1c/ui_messages.json",
          ".cline/data/sessions/s1/s1.messages.json"},
         42 + 33,
         42,
         42},
        {"where the variables point",
         {{"XDG_CONFIG_HOME", "x"}, {"VSCODE_PORTABLE", "p"}, {"CLINE_DIR", "c"}},
         {"x/Code - Insiders/User/globalStorage/saoudrizwan.claude-dev/tasks/1/ui_messages.json",
          "p/user-data/User/globalStorage/kilocode.kilo-code/tasks/2/ui_messages.json",
          "c/data/tasks/3/ui_messages.json"},
         84,
         0,
         42},
        // Kilo Code 7 keeps an OpenCode-shaped database: it was never read (a real run and
        // fork billed 51,022 tokens, and 0 were counted).
        {"Kilo Code 7's databases beside the older extension's tasks",
         {},
         {".config/Code/User/globalStorage/kilocode.kilo-code/tasks/0a1c/ui_messages.json", ".local/share/kilo/kilo.db",
          ".local/share/kilo/kilo-beta.db"},
         0,
         0,
         42 + 30 + 30},
        {"Kilo Code 7's database where KILO_DB and XDG_DATA_HOME point",
         {{"XDG_DATA_HOME", "d"}, {"KILO_DB", "elsewhere/k.db"}},
         {"d/kilo/kilo.db", "elsewhere/k.db", ".local/share/kilo/kilo.db"},
         0,
         0,
         30 + 30},
        {"Cline's data folder named itself, before its home",
         {{"CLINE_DATA_DIR", "d"}, {"CLINE_DIR", "c"}},
         {"d/tasks/1/ui_messages.json", "c/data/tasks/2/ui_messages.json"},
         42,
         0,
         0},
    };
    for (const auto& c : cases) {
        Home home;
        // No relative values in this table, so there is no "!" form here and each value becomes a
        // path inside the home.
        for (const auto& [name, value] : c.variables)
            qputenv(name, home.path(value).toUtf8());
        // The dot in ".messages.json" matters: the tasks' "ui_messages.json" has an underscore
        // there and so gets the task content.
        for (const QString& file : c.files) {
            if (file.endsWith(".db"))
                writeOpenCodeDatabase(home, file);
            else
                home.write(file, file.endsWith(".messages.json") ? session : task);
        }
        LocalLogAdapter clineAdapter(CodingApp::cline, UsageSourceSettings::empty());
        LocalLogAdapter rooAdapter(CodingApp::rooCode, UsageSourceSettings::empty());
        LocalLogAdapter kiloAdapter(CodingApp::kiloCode, UsageSourceSettings::empty());
        EXPECT_EQ(total(await(clineAdapter.fetchUsageSince(distantPast))), c.cline) << c.name;
        EXPECT_EQ(total(await(rooAdapter.fetchUsageSince(distantPast))), c.roo) << c.name;
        EXPECT_EQ(total(await(kiloAdapter.fetchUsageSince(distantPast))), c.kilo) << c.name;
        const AdapterAvailability roo = await(rooAdapter.detectAvailability());
        EXPECT_EQ(roo.isAvailable, c.roo > 0) << c.name;
        EXPECT_EQ(roo.message, c.roo > 0 ? "Auto-connected to Roo Code tasks. No upload or file selection needed."
                                         : "Roo Code tasks were not detected.")
            << c.name;
    }
}

// Factory Droid's sessions, Zed's threads database (the Flatpak's too) and Goose's sessions
// (where GOOSE_PATH_ROOT points, when it is an absolute folder).
TEST(LocalAdapters, RunningTotalAssistantsAreFoundWhereTheirVariablesPoint) {
    // Four separate figures, 1 + 2 + 3 + 4 = 10, with no total beside them.
    const QByteArray droid =
        R"({"tokenUsage":{"inputTokens":1,"outputTokens":2,"cacheCreationTokens":3,"cacheReadTokens":4}})";
    // The total already covers input and output: 30, not 60.
    const QByteArray goose =
        R"({"working_dir":"/src","accumulated_total_tokens":30,"accumulated_input_tokens":20,"accumulated_output_tokens":10})"
        "\n";
    // ASSERT can be used here because the lambda returns nothing, but it leaves only the lambda,
    // not the test. The path is absolute, and its folders are made first because SQLite does not
    // create them.
    const auto zedDatabase = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        // EXPECT and not ASSERT, so that a failed statement still reaches the close below.
        EXPECT_EQ(sqlite3_exec(db,
                               "CREATE TABLE threads (id TEXT PRIMARY KEY, summary TEXT, updated_at TEXT, data_type "
                               "TEXT, data BLOB); INSERT INTO threads VALUES ('t', 't', '2026-05-01T10:00:00Z', "
                               "'json', '{\"cumulative_token_usage\":{\"input_tokens\":40,\"output_tokens\":"
                               "2}}')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    };
    // In the second case Zed is found in its Flatpak folder although XDG_DATA_HOME points
    // elsewhere. Goose reads only below GOOSE_PATH_ROOT: the file under d would make it 60. In the
    // last case the file lies in the home's "relative" folder, where a relative root must not
    // lead.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, QString>> variables; // value relative to the home
        std::vector<QString> files;
        qint64 droid, zed, goose;
    } cases[] = {
        {"usual places",
         {},
         {".factory/sessions/-home-ana/s.settings.json", ".local/share/zed/threads/threads.db",
          ".local/share/goose/sessions/20260501_1.jsonl"},
         10,
         42,
         30},
        {"where the variables point, and Zed's Flatpak",
         {{"XDG_DATA_HOME", "d"}, {"GOOSE_PATH_ROOT", "g"}},
         {".var/app/dev.zed.Zed/data/zed/threads/threads.db", "g/data/sessions/20260501_1.jsonl",
          "d/goose/sessions/20260501_2.jsonl"},
         0,
         42,
         30},
        {"a variable that is not an absolute folder is left out",
         {{"GOOSE_PATH_ROOT", "!relative"}},
         {"relative/data/sessions/20260501_1.jsonl"},
         0,
         0,
         0},
    };
    for (const auto& c : cases) {
        Home home;
        for (const auto& [name, value] : c.variables)
            qputenv(name, (value.startsWith('!') ? value.mid(1) : home.path(value)).toUtf8());
        // Only Zed has a database here, and only Droid's path contains "factory"; the remaining
        // files are Goose sessions.
        for (const QString& file : c.files) {
            if (file.endsWith(".db"))
                zedDatabase(home.path(file));
            else
                home.write(file, file.contains("factory") ? droid : goose);
        }
        LocalLogAdapter droidAdapter(CodingApp::factoryDroid, UsageSourceSettings::empty());
        LocalLogAdapter zedAdapter(CodingApp::zed, UsageSourceSettings::empty());
        LocalLogAdapter gooseAdapter(CodingApp::goose, UsageSourceSettings::empty());
        // Neither the Droid nor the Goose content carries a time. With distantPast as the start,
        // the totals do not hinge on the date the adapter gives them.
        EXPECT_EQ(total(await(droidAdapter.fetchUsageSince(distantPast))), c.droid) << c.name;
        EXPECT_EQ(total(await(zedAdapter.fetchUsageSince(distantPast))), c.zed) << c.name;
        EXPECT_EQ(total(await(gooseAdapter.fetchUsageSince(distantPast))), c.goose) << c.name;
        EXPECT_EQ(await(droidAdapter.detectAvailability()).isAvailable, c.droid > 0) << c.name;
        EXPECT_EQ(await(zedAdapter.detectAvailability()).isAvailable, c.zed > 0) << c.name;
        EXPECT_EQ(await(gooseAdapter.detectAvailability()).isAvailable, c.goose > 0) << c.name;
    }
}
