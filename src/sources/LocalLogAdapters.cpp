#include "LocalLogAdapters.h"

#include "SourceExplanations.h"

#include "LocalPaths.h"
#include "logs/AssistantLogReader.h"
#include "logs/OnAllCores.h"
#include "logs/OpenCodeReader.h"
#include "logs/RunningTotalReader.h"
#include "logs/UsageAdapterError.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace burnboard {

LocalLogAdapter::LocalLogAdapter(CodingApp app, UsageSourceSettings settings, Texts texts, QStringList skippedMembers)
    : m_app(app), m_settings(std::move(settings)), m_texts(std::move(texts)),
      m_skippedMembers(std::move(skippedMembers)) {}

QCoro::Task<AdapterAvailability> LocalLogAdapter::detectAvailability() {
    const QStringList candidates = candidatePaths();
    const QStringList exactFolders = logFolders();
    struct Found {
        QStringList existing;
        bool exact = false;
    };
    // The future is a named local: GCC 12 mishandles temporaries inside a co_await expression.
    QFuture<Found> future = QtConcurrent::run([candidates, exactFolders] {
        Found found;
        for (const QString& path : candidates) {
            if (LocalPaths::exists(path))
                found.existing << path;
        }
        found.exact = std::any_of(exactFolders.begin(), exactFolders.end(), LocalPaths::exists);
        return found;
    });
    const Found found = co_await future;
    const bool available = !found.existing.isEmpty();
    co_return AdapterAvailability{m_app, available, found.exact, available ? m_texts.found : m_texts.notFound,
                                  found.existing};
}

QCoro::Task<std::vector<TokenUsageEvent>> LocalLogAdapter::fetchUsageSince(QDateTime date) {
    // Choosing the folders touches the disk too, so it happens off the calling thread as well.
    // Shared, so handing a hundred thousand events back to the caller's thread copies none.
    // Only plain values enter the coroutine's frame: GCC 12 miscompiles some class-type
    // locals kept across a co_await at -O2.
    m_readFiles.reset();
    m_runningTotals.reset();
    struct Read {
        std::vector<TokenUsageEvent> events;
        std::shared_ptr<std::vector<std::string>> files = std::make_shared<std::vector<std::string>>();
        std::optional<RunningTotals> totals;
    };
    QFuture<std::shared_ptr<Read>> future = QtConcurrent::run([this, date, cache = m_cache, changed = m_changedFiles] {
        readBelowTheUserInterface();
        auto read = std::make_shared<Read>();
        const QStringList folders = fetchPaths();
        if (!folders.isEmpty())
            read->events =
                this->read(date, folders, cache.get(), changed && cache ? &*changed : nullptr, read->files.get());
        if (cache && keepsRunningTotals())
            read->totals = cache->runningTotals();
        return read;
    });
    std::shared_ptr<Read> read = co_await future;
    m_readFiles = read->files;
    m_runningTotals = std::move(read->totals);
    co_return std::move(read->events);
}

std::vector<TokenUsageEvent> LocalLogAdapter::read(const QDateTime& since, const QStringList& paths,
                                                   LogReadCache* cache, const QStringList* changedFiles,
                                                   std::vector<std::string>* listed) const {
    return AssistantLogReader(m_app, explainDataSource(), m_skippedMembers)
        .events(since, paths, cache, changedFiles, listed);
}

namespace {
// Each folder once, in order.
QStringList withoutRepeats(const QStringList& paths) {
    QStringList unique;
    for (const QString& path : paths) {
        if (!path.isEmpty() && !unique.contains(path))
            unique << path;
    }
    return unique;
}

QStringList eachWith(const QStringList& folders, const QString& suffix) {
    QStringList paths;
    for (const QString& folder : folders)
        paths << folder + suffix;
    return paths;
}

QStringList existing(const QStringList& paths) {
    QStringList found;
    for (const QString& path : paths) {
        if (LocalPaths::exists(path))
            found << path;
    }
    return found;
}

// A folder named by an environment variable: absolute, "~/" allowed; anything else is not one.
QString folderFrom(const char* variable) {
    const QString folder = LocalPaths::expandHome(qEnvironmentVariable(variable).trimmed());
    return folder.isEmpty() || QDir::isRelativePath(folder) ? QString() : QDir::cleanPath(folder);
}

// $XDG_DATA_HOME, else ~/.local/share.
QString dataHome() {
    const QString base = folderFrom("XDG_DATA_HOME");
    return base.isEmpty() ? LocalPaths::expandHome(QStringLiteral("~/.local/share")) : base;
}

// The folder a variable names, then the usual one.
QStringList homesFrom(const char* variable, const QString& usual) {
    QStringList homes;
    if (const QString home = folderFrom(variable); !home.isEmpty())
        homes << home;
    homes << LocalPaths::expandHome(usual);
    return withoutRepeats(homes);
}
} // namespace

ClaudeCodeUsageAdapter::ClaudeCodeUsageAdapter(UsageSourceSettings settings)
    : LocalLogAdapter(
          CodingApp::claudeCode, std::move(settings),
          {QStringLiteral("Claude Code local project logs were not detected."),
           QStringLiteral("Auto-connected to Claude Code local logs. No upload or file selection needed.")}) {}

QString ClaudeCodeUsageAdapter::explainDataSource() const { return sourceExplanation(CodingApp::claudeCode); }

QStringList ClaudeCodeUsageAdapter::configFolders() {
    QStringList folders;
    for (const QString& entry : qEnvironmentVariable("CLAUDE_CONFIG_DIR").split(QLatin1Char(','))) {
        const QString folder = LocalPaths::expandHome(entry.trimmed());
        if (!folder.isEmpty() && !QDir::isRelativePath(folder))
            folders << QDir::cleanPath(folder);
    }
    folders << LocalPaths::expandHome(QStringLiteral("~/.config/claude"))
            << LocalPaths::expandHome(QStringLiteral("~/.claude"));
    return withoutRepeats(folders);
}

QStringList ClaudeCodeUsageAdapter::logFolders() const {
    return eachWith(configFolders(), QStringLiteral("/projects"));
}

QStringList ClaudeCodeUsageAdapter::candidatePaths() const { return logFolders() + configFolders(); }

QStringList ClaudeCodeUsageAdapter::fetchPaths() const { return existing(logFolders()); }

// Codex writes each session's running total beside every turn's own figures; a file the
// generic parser reads must not count the running totals too.
CodexUsageAdapter::CodexUsageAdapter(UsageSourceSettings settings)
    : LocalLogAdapter(CodingApp::codex, std::move(settings),
                      {QStringLiteral("Codex local sessions were not detected."),
                       QStringLiteral("Auto-connected to Codex local sessions. No upload or file selection needed.")},
                      {QStringLiteral("total_token_usage")}) {}

QString CodexUsageAdapter::explainDataSource() const { return sourceExplanation(CodingApp::codex); }

QStringList CodexUsageAdapter::homeFolders() {
    QStringList homes;
    const QString configured = LocalPaths::expandHome(qEnvironmentVariable("CODEX_HOME").trimmed());
    if (!configured.isEmpty() && !QDir::isRelativePath(configured))
        homes << QDir::cleanPath(configured);
    homes << LocalPaths::expandHome(QStringLiteral("~/.codex"));
    return withoutRepeats(homes);
}

QStringList CodexUsageAdapter::logFolders() const { return eachWith(homeFolders(), QStringLiteral("/sessions")); }

QStringList CodexUsageAdapter::candidatePaths() const {
    QStringList paths;
    for (const QString& home : homeFolders())
        paths << home + QStringLiteral("/sessions") << home;
    paths << LocalPaths::expandHome(QStringLiteral("~/.config/openai"))
          << LocalPaths::applicationSupport(QStringLiteral("OpenAI"));
    return paths;
}

QStringList CodexUsageAdapter::awaitedFolders() const {
    QStringList folders;
    for (const QString& home : homeFolders())
        folders << home + QStringLiteral("/sessions") << home + QStringLiteral("/archived_sessions");
    return folders;
}

QStringList CodexUsageAdapter::fetchPaths() const {
    QStringList paths;
    for (const QString& home : homeFolders()) {
        // Archived sessions were moved out of the sessions folder and still count.
        const QStringList logs =
            existing({home + QStringLiteral("/sessions"), home + QStringLiteral("/archived_sessions")});
        if (!logs.isEmpty())
            paths << logs;
        else if (LocalPaths::exists(home))
            paths << home;
    }
    return paths;
}

GeminiCliUsageAdapter::GeminiCliUsageAdapter(UsageSourceSettings settings)
    : LocalLogAdapter(
          CodingApp::geminiCli, std::move(settings),
          {QStringLiteral("Gemini CLI local sessions were not detected."),
           QStringLiteral("Auto-connected to Gemini CLI local sessions. No upload or file selection needed.")}) {}

QString GeminiCliUsageAdapter::explainDataSource() const { return sourceExplanation(CodingApp::geminiCli); }

QStringList GeminiCliUsageAdapter::homeFolders() {
    QStringList homes;
    // The variable stands for the home folder: the CLI's own folder is still .gemini below it.
    if (const QString home = folderFrom("GEMINI_CLI_HOME"); !home.isEmpty())
        homes << home + QStringLiteral("/.gemini");
    homes << LocalPaths::expandHome(QStringLiteral("~/.gemini"));
    return withoutRepeats(homes);
}

// Each project's chats lie in tmp/<project>/chats, sub-agents' one folder further down.
QStringList GeminiCliUsageAdapter::logFolders() const { return eachWith(homeFolders(), QStringLiteral("/tmp")); }

QStringList GeminiCliUsageAdapter::candidatePaths() const { return logFolders() + homeFolders(); }

QStringList GeminiCliUsageAdapter::fetchPaths() const { return existing(logFolders()); }

OpenCodeUsageAdapter::OpenCodeUsageAdapter(UsageSourceSettings settings)
    : LocalLogAdapter(CodingApp::openCode, std::move(settings),
                      {QStringLiteral("OpenCode local data was not detected."),
                       QStringLiteral("Auto-connected to OpenCode local data. No upload or file selection needed.")}) {}

QString OpenCodeUsageAdapter::explainDataSource() const { return sourceExplanation(CodingApp::openCode); }

QString OpenCodeUsageAdapter::dataFolder() { return dataHome() + QStringLiteral("/opencode"); }

QStringList OpenCodeUsageAdapter::logFolders() const {
    const QString data = dataFolder();
    return {data + QStringLiteral("/opencode.db"), data + QStringLiteral("/storage")};
}

QStringList OpenCodeUsageAdapter::candidatePaths() const { return logFolders() << dataFolder(); }

QStringList OpenCodeUsageAdapter::fetchPaths() const {
    const QString data = dataFolder();
    QStringList paths;
    // A database named elsewhere (relative names are within the data folder); one in memory
    // leaves nothing to read.
    const QString named = qEnvironmentVariable("OPENCODE_DB").trimmed();
    if (!named.isEmpty() && named != QLatin1String(":memory:")) {
        const QString path = LocalPaths::expandHome(named);
        paths << QDir::cleanPath(QDir::isRelativePath(path) ? data + QLatin1Char('/') + path : path);
    }
    // Each release channel keeps a database of its own: opencode.db, opencode-beta.db, ...
    const QStringList databases =
        QDir(data).entryList({QStringLiteral("opencode*.db")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : databases)
        paths << data + QLatin1Char('/') + name;
    return existing(withoutRepeats(paths) << data + QStringLiteral("/storage"));
}

std::vector<TokenUsageEvent> OpenCodeUsageAdapter::read(const QDateTime& since, const QStringList& paths,
                                                        LogReadCache* cache, const QStringList* changedFiles,
                                                        std::vector<std::string>* listed) const {
    return OpenCodeReader(explainDataSource()).events(since, paths, cache, changedFiles, listed);
}

CopilotCliUsageAdapter::CopilotCliUsageAdapter(UsageSourceSettings settings)
    : LocalLogAdapter(
          CodingApp::copilotCli, std::move(settings),
          {QStringLiteral("Copilot CLI local sessions were not detected."),
           QStringLiteral("Auto-connected to Copilot CLI local sessions. No upload or file selection needed.")}) {}

QString CopilotCliUsageAdapter::explainDataSource() const { return sourceExplanation(CodingApp::copilotCli); }

// The variable takes the place of ~/.copilot itself.
QStringList CopilotCliUsageAdapter::homeFolders() { return homesFrom("COPILOT_HOME", QStringLiteral("~/.copilot")); }

QStringList CopilotCliUsageAdapter::logFolders() const {
    return eachWith(homeFolders(), QStringLiteral("/session-state"));
}

QStringList CopilotCliUsageAdapter::candidatePaths() const { return logFolders() + homeFolders(); }

QStringList CopilotCliUsageAdapter::fetchPaths() const {
    // The trace export writes JSON Lines where its variable says; people keep them in otel/.
    QStringList paths = logFolders() + eachWith(homeFolders(), QStringLiteral("/otel"));
    if (const QString traces = folderFrom("COPILOT_OTEL_FILE_EXPORTER_PATH"); !traces.isEmpty())
        paths << traces;
    return existing(withoutRepeats(paths));
}

AmpUsageAdapter::AmpUsageAdapter(UsageSourceSettings settings)
    : LocalLogAdapter(CodingApp::amp, std::move(settings),
                      {QStringLiteral("Amp local threads were not detected."),
                       QStringLiteral("Auto-connected to Amp local threads. No upload or file selection needed.")}) {}

QString AmpUsageAdapter::explainDataSource() const { return sourceExplanation(CodingApp::amp); }

QString AmpUsageAdapter::dataFolder() { return dataHome() + QStringLiteral("/amp"); }

// Development builds keep their threads apart.
QStringList AmpUsageAdapter::logFolders() const {
    return {dataFolder() + QStringLiteral("/threads"), dataFolder() + QStringLiteral("/threads-development")};
}

QStringList AmpUsageAdapter::candidatePaths() const { return logFolders() << dataFolder(); }

QStringList AmpUsageAdapter::fetchPaths() const { return existing(logFolders()); }

QwenCodeUsageAdapter::QwenCodeUsageAdapter(UsageSourceSettings settings)
    : LocalLogAdapter(
          CodingApp::qwenCode, std::move(settings),
          {QStringLiteral("Qwen Code local sessions were not detected."),
           QStringLiteral("Auto-connected to Qwen Code local sessions. No upload or file selection needed.")}) {}

QString QwenCodeUsageAdapter::explainDataSource() const { return sourceExplanation(CodingApp::qwenCode); }

QStringList QwenCodeUsageAdapter::homeFolders() { return homesFrom("QWEN_HOME", QStringLiteral("~/.qwen")); }

// Sessions lie in projects/<folder>/chats (a runtime folder of their own may hold them
// instead); the first versions wrote tmp/<hash>/chats.
QStringList QwenCodeUsageAdapter::logFolders() const {
    QStringList folders;
    if (const QString runtime = folderFrom("QWEN_RUNTIME_DIR"); !runtime.isEmpty())
        folders << runtime + QStringLiteral("/projects");
    for (const QString& home : homeFolders())
        folders << home + QStringLiteral("/projects") << home + QStringLiteral("/tmp");
    return withoutRepeats(folders);
}

QStringList QwenCodeUsageAdapter::candidatePaths() const { return logFolders() + homeFolders(); }

QStringList QwenCodeUsageAdapter::fetchPaths() const { return existing(logFolders()); }

KimiCliUsageAdapter::KimiCliUsageAdapter(UsageSourceSettings settings)
    : LocalLogAdapter(
          CodingApp::kimiCli, std::move(settings),
          {QStringLiteral("Kimi CLI local sessions were not detected."),
           QStringLiteral("Auto-connected to Kimi CLI local sessions. No upload or file selection needed.")}) {}

QString KimiCliUsageAdapter::explainDataSource() const { return sourceExplanation(CodingApp::kimiCli); }

QStringList KimiCliUsageAdapter::homeFolders() { return homesFrom("KIMI_SHARE_DIR", QStringLiteral("~/.kimi")); }

QStringList KimiCliUsageAdapter::logFolders() const { return eachWith(homeFolders(), QStringLiteral("/sessions")); }

QStringList KimiCliUsageAdapter::candidatePaths() const { return logFolders() + homeFolders(); }

QStringList KimiCliUsageAdapter::fetchPaths() const { return existing(logFolders()); }

VsCodeAgentUsageAdapter::VsCodeAgentUsageAdapter(CodingApp app, QString extension, UsageSourceSettings settings,
                                                 QStringList own)
    : LocalLogAdapter(
          app, std::move(settings),
          {rawValue(app) + QStringLiteral(" tasks were not detected."),
           QStringLiteral("Auto-connected to %1 tasks. No upload or file selection needed.").arg(rawValue(app))}),
      m_extension(std::move(extension)), m_own(std::move(own)) {}

QString VsCodeAgentUsageAdapter::explainDataSource() const { return sourceExplanation(app()); }

QStringList VsCodeAgentUsageAdapter::editorFolders() {
    QStringList folders;
    if (const QString portable = folderFrom("VSCODE_PORTABLE"); !portable.isEmpty())
        folders << portable + QStringLiteral("/user-data");
    QString config = folderFrom("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = LocalPaths::expandHome(QStringLiteral("~/.config"));
    for (const char* product : {"Code", "Code - Insiders", "VSCodium", "Cursor", "Windsurf", "Code - OSS"})
        folders << config + QLatin1Char('/') + QLatin1String(product);
    return withoutRepeats(folders);
}

QStringList VsCodeAgentUsageAdapter::storageFolders() const {
    return eachWith(editorFolders(), QStringLiteral("/User/globalStorage/") + m_extension);
}

// A task's folder lies in tasks/; newer Cline sessions in sessions/ of its own folder.
QStringList VsCodeAgentUsageAdapter::logFolders() const {
    QStringList folders = eachWith(storageFolders(), QStringLiteral("/tasks"));
    for (const QString& own : m_own)
        folders << own + QStringLiteral("/tasks") << own + QStringLiteral("/sessions");
    return withoutRepeats(folders);
}

QStringList VsCodeAgentUsageAdapter::candidatePaths() const { return logFolders() + storageFolders() + m_own; }

QStringList VsCodeAgentUsageAdapter::fetchPaths() const { return existing(logFolders()); }

ClineUsageAdapter::ClineUsageAdapter(UsageSourceSettings settings)
    : VsCodeAgentUsageAdapter(CodingApp::cline, QStringLiteral("saoudrizwan.claude-dev"), std::move(settings),
                              {dataFolder()}) {}

QString ClineUsageAdapter::dataFolder() {
    if (const QString data = folderFrom("CLINE_DATA_DIR"); !data.isEmpty())
        return data;
    if (const QString home = folderFrom("CLINE_DIR"); !home.isEmpty())
        return home + QStringLiteral("/data");
    return LocalPaths::expandHome(QStringLiteral("~/.cline/data"));
}

RooCodeUsageAdapter::RooCodeUsageAdapter(UsageSourceSettings settings)
    : VsCodeAgentUsageAdapter(CodingApp::rooCode, QStringLiteral("rooveterinaryinc.roo-cline"), std::move(settings)) {}

KiloCodeUsageAdapter::KiloCodeUsageAdapter(UsageSourceSettings settings)
    : VsCodeAgentUsageAdapter(CodingApp::kiloCode, QStringLiteral("kilocode.kilo-code"), std::move(settings)) {}

QString KiloCodeUsageAdapter::dataFolder() { return dataHome() + QStringLiteral("/kilo"); }

QStringList KiloCodeUsageAdapter::logFolders() const {
    return VsCodeAgentUsageAdapter::logFolders() << dataFolder() + QStringLiteral("/kilo.db");
}

QStringList KiloCodeUsageAdapter::awaitedFolders() const {
    return VsCodeAgentUsageAdapter::logFolders() << dataFolder();
}

QStringList KiloCodeUsageAdapter::candidatePaths() const {
    return VsCodeAgentUsageAdapter::candidatePaths() << dataFolder();
}

QStringList KiloCodeUsageAdapter::fetchPaths() const {
    const QString data = dataFolder();
    QStringList databases;
    // As OpenCode's: a database named elsewhere (relative names within the data folder),
    // else one per release channel.
    const QString named = qEnvironmentVariable("KILO_DB").trimmed();
    if (!named.isEmpty() && named != QLatin1String(":memory:")) {
        const QString path = LocalPaths::expandHome(named);
        databases << QDir::cleanPath(QDir::isRelativePath(path) ? data + QLatin1Char('/') + path : path);
    }
    for (const QString& name :
         QDir(data).entryList({QStringLiteral("kilo.db"), QStringLiteral("kilo-*.db")}, QDir::Files, QDir::Name))
        databases << data + QLatin1Char('/') + name;
    return VsCodeAgentUsageAdapter::fetchPaths() + existing(withoutRepeats(databases));
}

std::vector<TokenUsageEvent> KiloCodeUsageAdapter::read(const QDateTime& since, const QStringList& paths,
                                                        LogReadCache* cache, const QStringList* changedFiles,
                                                        std::vector<std::string>* listed) const {
    QStringList tasks, databases;
    for (const QString& path : paths)
        (QFileInfo(path).isFile() ? databases : tasks) << path;
    std::vector<std::string> listedTasks, listedDatabases;
    std::vector<TokenUsageEvent> events =
        VsCodeAgentUsageAdapter::read(since, tasks, cache, changedFiles, listed ? &listedTasks : nullptr);
    if (!databases.isEmpty()) {
        std::vector<TokenUsageEvent> more =
            OpenCodeReader(explainDataSource(), CodingApp::kiloCode)
                .events(since, databases, cache, changedFiles, listed ? &listedDatabases : nullptr);
        events.insert(events.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    if (listed) {
        *listed = std::move(listedTasks);
        listed->insert(listed->end(), listedDatabases.begin(), listedDatabases.end());
    }
    return events;
}

std::vector<TokenUsageEvent> RunningTotalAdapter::read(const QDateTime& since, const QStringList& paths,
                                                       LogReadCache* cache, const QStringList* changedFiles,
                                                       std::vector<std::string>* listed) const {
    return RunningTotalReader(app(), explainDataSource()).events(since, paths, cache, listed, changedFiles);
}

FactoryDroidUsageAdapter::FactoryDroidUsageAdapter(UsageSourceSettings settings)
    : RunningTotalAdapter(
          CodingApp::factoryDroid, std::move(settings),
          {QStringLiteral("Factory Droid local sessions were not detected."),
           QStringLiteral("Auto-connected to Factory Droid local sessions. No upload or file selection needed.")}) {}

QString FactoryDroidUsageAdapter::explainDataSource() const { return sourceExplanation(CodingApp::factoryDroid); }

QStringList FactoryDroidUsageAdapter::logFolders() const {
    return {LocalPaths::expandHome(QStringLiteral("~/.factory/sessions"))};
}

QStringList FactoryDroidUsageAdapter::candidatePaths() const {
    return logFolders() << LocalPaths::expandHome(QStringLiteral("~/.factory"));
}

QStringList FactoryDroidUsageAdapter::fetchPaths() const { return existing(logFolders()); }

ZedUsageAdapter::ZedUsageAdapter(UsageSourceSettings settings)
    : RunningTotalAdapter(
          CodingApp::zed, std::move(settings),
          {QStringLiteral("Zed agent threads were not detected."),
           QStringLiteral("Auto-connected to Zed's agent threads. No upload or file selection needed.")}) {}

QString ZedUsageAdapter::explainDataSource() const { return sourceExplanation(CodingApp::zed); }

QStringList ZedUsageAdapter::dataFolders() {
    return withoutRepeats({dataHome() + QStringLiteral("/zed"),
                           LocalPaths::expandHome(QStringLiteral("~/.var/app/dev.zed.Zed/data/zed"))});
}

QStringList ZedUsageAdapter::logFolders() const { return eachWith(dataFolders(), QStringLiteral("/threads")); }

QStringList ZedUsageAdapter::candidatePaths() const { return logFolders() + dataFolders(); }

QStringList ZedUsageAdapter::fetchPaths() const {
    return existing(eachWith(logFolders(), QStringLiteral("/threads.db")));
}

GooseUsageAdapter::GooseUsageAdapter(UsageSourceSettings settings)
    : RunningTotalAdapter(
          CodingApp::goose, std::move(settings),
          {QStringLiteral("Goose local sessions were not detected."),
           QStringLiteral("Auto-connected to Goose local sessions. No upload or file selection needed.")}) {}

QString GooseUsageAdapter::explainDataSource() const { return sourceExplanation(CodingApp::goose); }

QString GooseUsageAdapter::dataFolder() {
    if (const QString root = folderFrom("GOOSE_PATH_ROOT"); !root.isEmpty())
        return root + QStringLiteral("/data");
    return dataHome() + QStringLiteral("/goose");
}

QStringList GooseUsageAdapter::logFolders() const { return {dataFolder() + QStringLiteral("/sessions")}; }

QStringList GooseUsageAdapter::candidatePaths() const { return logFolders() << dataFolder(); }

QStringList GooseUsageAdapter::fetchPaths() const { return existing(logFolders()); }

std::vector<std::unique_ptr<LocalLogAdapter>> localLogAdapters(const UsageSourceSettings& settings) {
    std::vector<std::unique_ptr<LocalLogAdapter>> adapters;
    adapters.push_back(std::make_unique<ClaudeCodeUsageAdapter>(settings));
    adapters.push_back(std::make_unique<CodexUsageAdapter>(settings));
    adapters.push_back(std::make_unique<GeminiCliUsageAdapter>(settings));
    adapters.push_back(std::make_unique<OpenCodeUsageAdapter>(settings));
    adapters.push_back(std::make_unique<CopilotCliUsageAdapter>(settings));
    adapters.push_back(std::make_unique<AmpUsageAdapter>(settings));
    adapters.push_back(std::make_unique<QwenCodeUsageAdapter>(settings));
    adapters.push_back(std::make_unique<KimiCliUsageAdapter>(settings));
    adapters.push_back(std::make_unique<ClineUsageAdapter>(settings));
    adapters.push_back(std::make_unique<RooCodeUsageAdapter>(settings));
    adapters.push_back(std::make_unique<KiloCodeUsageAdapter>(settings));
    adapters.push_back(std::make_unique<FactoryDroidUsageAdapter>(settings));
    adapters.push_back(std::make_unique<ZedUsageAdapter>(settings));
    adapters.push_back(std::make_unique<GooseUsageAdapter>(settings));
    return adapters;
}

} // namespace burnboard
