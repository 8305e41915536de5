#include "LocalLogAdapters.h"

#include "LocalPaths.h"
#include "UsageAdapterError.h"
#include "UsageLogParser.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace burnboard {

LocalLogAdapter::LocalLogAdapter(CodingApp app, UsageSourceSettings settings, Texts texts,
                                 QStringList skippedMembers)
    : m_app(app), m_settings(std::move(settings)), m_texts(std::move(texts)),
      m_skippedMembers(std::move(skippedMembers)) {}

QCoro::Task<AdapterAvailability> LocalLogAdapter::detectAvailability() {
    const QStringList candidates = candidatePaths();
    // The future is a named local: GCC 12 mishandles temporaries inside a co_await expression.
    QFuture<QStringList> future = QtConcurrent::run([candidates] {
        QStringList existing;
        for (const QString& path : candidates) {
            if (LocalPaths::exists(path))
                existing << path;
        }
        return existing;
    });
    const QStringList found = co_await future;
    const bool available = !found.isEmpty();
    const bool exact = std::any_of(found.begin(), found.end(),
                                   [this](const QString& path) { return path.endsWith(m_texts.exactSuffix); });
    co_return AdapterAvailability{m_app, available, exact, available ? m_texts.found : m_texts.notFound, found};
}

QCoro::Task<std::vector<TokenUsageEvent>> LocalLogAdapter::fetchUsageSince(QDateTime date) {
    struct Outcome {
        std::vector<TokenUsageEvent> events;
        std::optional<QString> error;
    };
    const UsageLogParser parser(m_app, explainDataSource(), m_skippedMembers);
    // Choosing the path touches the disk too, so it happens off the calling thread as well.
    // Shared, so handing a hundred thousand events back to the caller's thread copies none.
    QFuture<std::shared_ptr<Outcome>> future = QtConcurrent::run([this, parser, date] {
        auto outcome = std::make_shared<Outcome>();
        const QString path = fetchPath();
        if (path.isEmpty())
            return outcome;
        try {
            outcome->events = parser.events(date, path);
        } catch (const UsageAdapterError& error) {
            outcome->error = error.description();
        }
        return outcome;
    });
    const std::shared_ptr<Outcome> outcome = co_await future;
    if (outcome->error)
        throw UsageAdapterError::unavailable(*outcome->error);
    co_return std::move(outcome->events);
}

ClaudeCodeUsageAdapter::ClaudeCodeUsageAdapter(UsageSourceSettings settings)
    : LocalLogAdapter(CodingApp::claudeCode, std::move(settings),
                      {QStringLiteral("/.claude/projects"),
                       QStringLiteral("Claude Code local project logs were not detected."),
                       QStringLiteral("Auto-connected to Claude Code local logs. No upload or file selection needed.")}) {}

QString ClaudeCodeUsageAdapter::explainDataSource() const {
    return QStringLiteral("Claude Code auto-scans ~/.claude/projects on this computer for explicit token fields. "
                          "Prompts, file names, code, and raw logs are not stored or synced.");
}

QStringList ClaudeCodeUsageAdapter::candidatePaths() const {
    return {LocalPaths::expandHome(QStringLiteral("~/.claude/projects")), LocalPaths::expandHome(QStringLiteral("~/.claude"))};
}

QString ClaudeCodeUsageAdapter::fetchPath() const {
    const QString projects = LocalPaths::expandHome(QStringLiteral("~/.claude/projects"));
    return LocalPaths::exists(projects) ? projects : QString();
}

// Codex writes each session's running total beside every turn's own figures; counting
// the running totals too would count every turn again and again.
CodexUsageAdapter::CodexUsageAdapter(UsageSourceSettings settings)
    : LocalLogAdapter(CodingApp::codex, std::move(settings),
                      {QStringLiteral("/.codex/sessions"), QStringLiteral("Codex local sessions were not detected."),
                       QStringLiteral("Auto-connected to Codex local sessions. No upload or file selection needed.")},
                      {QStringLiteral("total_token_usage")}) {}

QString CodexUsageAdapter::explainDataSource() const {
    return QStringLiteral("Codex auto-scans local ~/.codex/sessions logs for explicit token usage events. "
                          "No raw logs leave this computer.");
}

QStringList CodexUsageAdapter::candidatePaths() const {
    return {LocalPaths::expandHome(QStringLiteral("~/.codex/sessions")), LocalPaths::expandHome(QStringLiteral("~/.codex")),
            LocalPaths::expandHome(QStringLiteral("~/.config/openai")), LocalPaths::applicationSupport(QStringLiteral("OpenAI"))};
}

QString CodexUsageAdapter::fetchPath() const {
    for (const QString& path : {LocalPaths::expandHome(QStringLiteral("~/.codex/sessions")),
                                LocalPaths::expandHome(QStringLiteral("~/.codex"))}) {
        if (LocalPaths::exists(path))
            return path;
    }
    return {};
}

} // namespace burnboard
