// A refresh over realistic Claude Code and Codex trees gives exactly their true totals.
#include "sources/LocalLogAdapters.h"
#include "state/AppState.h"
#include "support/Await.h"
#include "support/StateFixture.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace burnboard;
using burnboard::test::await;
using burnboard::test::settle;
using burnboard::test::TempDir;

namespace {

// Sets an environment variable for one scope.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const QByteArray& value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~EnvironmentValue() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

struct Truth {
    CodingApp app;
    qint64 msecs, tokens;
};

// The generator names an assistant by its name in lower camel case: "Claude Code" is claudeCode.
CodingApp appNamed(const QByteArray& name) {
    for (CodingApp app : allCodingApps) {
        const QStringList words = rawValue(app).split(' ');
        QString camel = words.first().left(1).toLower() + words.first().mid(1);
        for (qsizetype i = 1; i < words.size(); ++i)
            camel += words[i].left(1).toUpper() + words[i].mid(1).toLower();
        if (camel == QString::fromLatin1(name))
            return app;
    }
    ADD_FAILURE() << "unknown assistant in the truth: " << name.toStdString();
    return CodingApp::cursor;
}

std::vector<Truth> readTruth(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<Truth> truth;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 3)
            truth.push_back({appNamed(fields[0]), fields[1].toLongLong(), fields[2].toLongLong()});
    }
    return truth;
}

} // namespace

TEST(RefreshAccuracy, GeneratedTreesGiveTheirTrueTotalsForEveryTimeframe) {
    const Calendar utcMonday{QTimeZone::utc(), Qt::Monday};
    // Mid-month on a Tuesday, and the second day of a month (the week reaches into the last one).
    const struct {
        const char* now;
        int seed;
    } cases[] = {{"2026-12-15T12:00:00Z", 3}, {"2026-12-02T06:30:00Z", 11}, {"2027-03-01T00:20:00Z", 29}};
    for (const auto& c : cases) {
        TempDir root, home;
        QProcess generator;
        generator.start(QStringLiteral(BURNBOARD_LOG_GENERATOR), {root.path(), "2", QString::number(c.seed), c.now});
        ASSERT_TRUE(generator.waitForFinished(60'000));
        ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();
        // The home links the usual places to the generated folders; the variables name the others,
        // one of them twice (its files must count once).
        QDir().mkpath(home.filePath(".config"));
        QFile::link(root.filePath("claude"), home.filePath(".claude"));
        QFile::link(root.filePath("claude-xdg"), home.filePath(".config/claude"));
        QFile::link(root.filePath("codex"), home.filePath(".codex"));
        QFile::link(root.filePath("gemini"), home.filePath(".gemini"));
        QFile::link(root.filePath("copilot"), home.filePath(".copilot"));
        QDir().mkpath(home.filePath(".local/share"));
        QFile::link(root.filePath("opencode"), home.filePath(".local/share/opencode"));
        QFile::link(root.filePath("kilo"), home.filePath(".local/share/kilo"));
        QFile::link(root.filePath("amp"), home.filePath(".local/share/amp"));
        QFile::link(root.filePath("qwen"), home.filePath(".qwen"));
        QFile::link(root.filePath("kimi"), home.filePath(".kimi"));
        QFile::link(root.filePath("vscode/Code"), home.filePath(".config/Code"));
        QFile::link(root.filePath("vscode/VSCodium"), home.filePath(".config/VSCodium"));
        QFile::link(root.filePath("factory"), home.filePath(".factory"));
        QFile::link(root.filePath("zed"), home.filePath(".local/share/zed"));
        QFile::link(root.filePath("pi"), home.filePath(".pi"));
        EnvironmentValue homeValue("HOME", home.path().toUtf8());
        EnvironmentValue claudeValue("CLAUDE_CONFIG_DIR",
                                     (root.filePath("claude-env") + " , " + home.filePath(".claude")).toUtf8());
        EnvironmentValue codexValue("CODEX_HOME", root.filePath("codex-env").toUtf8());
        EnvironmentValue copilotValue("COPILOT_HOME", root.filePath("copilot-env").toUtf8());
        EnvironmentValue qwenValue("QWEN_HOME", root.filePath("qwen-env").toUtf8()),
            kimiValue("KIMI_SHARE_DIR", root.filePath("kimi-env").toUtf8()), runtimeValue("QWEN_RUNTIME_DIR", {});
        EnvironmentValue clineValue("CLINE_DATA_DIR", root.filePath("cline-data").toUtf8()),
            configValue("XDG_CONFIG_HOME", {}), portableValue("VSCODE_PORTABLE", {}), clineHome("CLINE_DIR", {});
        EnvironmentValue gooseValue("GOOSE_PATH_ROOT", root.filePath("goose-root").toUtf8());
        EnvironmentValue piValue("PI_CODING_AGENT_SESSION_DIR", root.filePath("pi-env/sessions").toUtf8()),
            piAgentValue("PI_CODING_AGENT_DIR", {});
        EnvironmentValue dataValue("XDG_DATA_HOME", QByteArray()), geminiValue("GEMINI_CLI_HOME", QByteArray()),
            openCodeValue("OPENCODE_DB", QByteArray());

        const QDateTime now = QDateTime::fromString(QString::fromLatin1(c.now), Qt::ISODate);
        AppState::Seams seams;
        seams.store = std::make_unique<LocalStore>(home.filePath("state"), [](const QString&) {});
        seams.clock = [now] { return now; };
        seams.calendar = [utcMonday] { return utcMonday; };
        seams.adapters = [](const UsageSourceSettings& settings) {
            std::vector<std::unique_ptr<UsageAdapter>> adapters;
            for (auto& local : localLogAdapters(settings))
                adapters.push_back(std::move(local));
            return adapters;
        };
        AppState state(std::move(seams));
        state.setBackendURL("http://127.0.0.1:1");
        state.setDemoMode(false);
        state.createProfile("ana");
        await(state.refreshUsage());
        settle(state);

        const std::vector<Truth> truth = readTruth(root.filePath("truth.tsv"));
        ASSERT_GT(truth.size(), 50u);
        for (Timeframe timeframe : allTimeframes) {
            // Only the month's events are kept: a week that began last month counts from the 1st.
            const qint64 from = std::max(startDate(timeframe, now, utcMonday).toMSecsSinceEpoch(),
                                         startDate(Timeframe::month, now, utcMonday).toMSecsSinceEpoch());
            AppTokenMap expected;
            for (const Truth& t : truth) {
                if (t.msecs >= from)
                    expected[t.app] += t.tokens;
            }
            EXPECT_EQ(state.breakdown(timeframe), expected) << c.now << " " << qPrintable(rawValue(timeframe));
        }
    }
}
