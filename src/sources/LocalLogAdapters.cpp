#include "LocalLogAdapters.h"

#include "SourceExplanations.h"

#include "assistants/LocalPaths.h"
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

LocalLogAdapter::LocalLogAdapter(CodingApp app, UsageSourceSettings settings)
    : m_app(app), m_description(app.description()), m_settings(std::move(settings)) {
    Q_ASSERT(m_description && !m_description->reading.throughApi);
}

QString LocalLogAdapter::explainDataSource() const { return sourceExplanation(m_app); }

namespace {
QStringList listed(QStringList (*list)()) { return list ? list() : QStringList(); }
} // namespace

QStringList LocalLogAdapter::candidatePaths() const { return listed(m_description->files.candidates); }
QStringList LocalLogAdapter::logFolders() const { return listed(m_description->files.logFolders); }
QStringList LocalLogAdapter::fetchPaths() const { return listed(m_description->files.read); }
QStringList LocalLogAdapter::awaitedFolders() const {
    return m_description->files.awaited ? m_description->files.awaited() : logFolders();
}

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
    co_return AdapterAvailability{m_app, available, found.exact,
                                  QString::fromUtf8(available ? m_description->found : m_description->notFound),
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
        if (cache && m_description->reading.runningStore != RunningTotalStore::none)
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
    const AssistantReading& reading = m_description->reading;
    if (reading.runningStore != RunningTotalStore::none)
        return RunningTotalReader(m_app, explainDataSource()).events(since, paths, cache, listed, changedFiles);
    if (reading.format == LogFormat::none)
        return OpenCodeReader(explainDataSource(), m_app).events(since, paths, cache, changedFiles, listed);
    if (!reading.openCodeStore)
        return AssistantLogReader(m_app, explainDataSource()).events(since, paths, cache, changedFiles, listed);

    // Log files beside an OpenCode-shaped database: each to its reader.
    QStringList logs, databases;
    for (const QString& path : paths)
        (QFileInfo(path).isFile() ? databases : logs) << path;
    std::vector<std::string> listedLogs, listedDatabases;
    std::vector<TokenUsageEvent> events = AssistantLogReader(m_app, explainDataSource())
                                              .events(since, logs, cache, changedFiles, listed ? &listedLogs : nullptr);
    if (!databases.isEmpty()) {
        std::vector<TokenUsageEvent> more =
            OpenCodeReader(explainDataSource(), m_app)
                .events(since, databases, cache, changedFiles, listed ? &listedDatabases : nullptr);
        events.insert(events.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    if (listed) {
        *listed = std::move(listedLogs);
        listed->insert(listed->end(), listedDatabases.begin(), listedDatabases.end());
    }
    return events;
}

std::vector<std::unique_ptr<LocalLogAdapter>> localLogAdapters(const UsageSourceSettings& settings) {
    std::vector<std::unique_ptr<LocalLogAdapter>> adapters;
    for (CodingApp app : allCodingApps) {
        if (!app.description()->reading.throughApi)
            adapters.push_back(std::make_unique<LocalLogAdapter>(app, settings));
    }
    return adapters;
}

} // namespace burnboard
