// Usage refresh and aggregation.
#include "AppState.h"

#include "DemoDataProvider.h"
#include "logs/UsageAdapterError.h"
#include "model/DecimalText.h"
#include "sources/LocalLogAdapters.h"

#include <QCoro/QCoroFuture>
#include <QHash>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QFile>

#include <array>
#include <optional>
#include <string>
#include <unordered_set>

namespace burnboard {

namespace {
constexpr const char* uploadFailedPrefix = "Aggregate sync failed: ";

// An id named after the response it counts (a version 8 UUID from the log readers): the same
// response read twice has it, and two responses never share it, even in one millisecond with
// the same usage.
bool namesItsResponse(const QUuid& id) { return (id.data3 >> 12) == 8; }

// Events named after their responses are the same usage when their ids are. Others (the API's,
// the generic parser's) are when their event-key texts are equal, that is when app, instant,
// tokens and source text are equal (the key writes the instant as a shortest round-trip
// decimal, so equal instants give equal texts and different ones differ).
bool sameKey(const TokenUsageEvent& a, const TokenUsageEvent& b) {
    const bool named = namesItsResponse(a.id);
    if (named || namesItsResponse(b.id))
        return named == namesItsResponse(b.id) && a.id == b.id;
    return a.app == b.app && a.tokens == b.tokens &&
           a.timestamp.toMSecsSinceEpoch() == b.timestamp.toMSecsSinceEpoch() &&
           a.sourceDescription == b.sourceDescription;
}

// Hash of an event's key; every event of one source shares one description text, so the
// text's hash is computed once per text.
class KeyHasher {
public:
    size_t operator()(const TokenUsageEvent& event) {
        if (namesItsResponse(event.id))
            return qHash(event.id);
        const QChar* text = event.sourceDescription.constData();
        if (text != m_lastText) {
            m_lastText = text;
            m_lastHash = qHash(event.sourceDescription);
        }
        return qHashMulti(m_lastHash, event.app.id(), event.timestamp.toMSecsSinceEpoch(), event.tokens);
    }

private:
    const QChar* m_lastText = nullptr;
    size_t m_lastHash = 0;
};

// Keeps the first event of every key, in the order offered.
template <typename Kept> class Sieve {
public:
    Sieve(Kept& kept, size_t most) : m_kept(kept) {
        // Open addressing over the kept events' positions: a month is a hundred thousand
        // events, and a node-based hash spends most of its time allocating.
        size_t capacity = 16;
        while (capacity < most * 2)
            capacity <<= 1;
        m_table.assign(capacity, 0);
        m_hashes.reserve(most);
        kept.reserve(static_cast<decltype(kept.size())>(most));
    }
    // Keeps `event` unless one with its key is kept; `accept` decides only about a new key.
    template <typename Event, typename Accept> void offer(Event&& event, Accept&& accept) {
        const size_t hash = m_hashOf(event);
        const size_t mask = m_table.size() - 1;
        size_t slot = hash & mask;
        while (const quint32 taken = m_table[slot]) {
            const size_t position = taken - 1;
            if (m_hashes[position] == hash && sameKey(m_kept[static_cast<decltype(m_kept.size())>(position)], event))
                return;
            slot = (slot + 1) & mask;
        }
        if (!accept(event))
            return;
        m_table[slot] = static_cast<quint32>(m_kept.size() + 1);
        m_hashes.push_back(hash);
        m_kept.push_back(std::forward<Event>(event));
    }

private:
    Kept& m_kept;
    std::vector<quint32> m_table; // position + 1 in `kept`, 0 for empty
    std::vector<size_t> m_hashes;
    KeyHasher m_hashOf;
};

// Moves the first event of every key from `events` into `kept`, in order.
template <typename Kept> void siftDuplicates(std::vector<TokenUsageEvent>&& events, Kept& kept) {
    Sieve<Kept> sieve(kept, events.size());
    for (TokenUsageEvent& event : events)
        sieve.offer(std::move(event), [](const TokenUsageEvent&) { return true; });
}

// The files each local source read this time.
using ReadFiles = std::vector<std::pair<CodingApp, std::shared_ptr<const std::vector<std::string>>>>;

// A response counted before stays counted for the month while the file it was counted from is
// still read, even when a rewrite of that file (a compaction, a resumed session) dropped its
// line. A file that is gone, or no longer among the folders read, takes its responses along.
class StillCounted {
public:
    StillCounted(const ReadFiles& read, qint64 sinceMsecs) : m_read(read), m_since(sinceMsecs) {}
    bool operator()(const TokenUsageEvent& event) {
        if (event.logFile.isEmpty() || event.timestamp.toMSecsSinceEpoch() < m_since)
            return false;
        for (size_t i = 0; i < m_read.size(); ++i) {
            if (m_read[i].first != event.app)
                continue;
            if (m_files.size() <= i)
                m_files.resize(m_read.size());
            if (!m_files[i]) // only a rewrite asks: most refreshes never get here
                m_files[i].emplace(m_read[i].second->begin(), m_read[i].second->end());
            return m_files[i]->count(QFile::encodeName(event.logFile).toStdString()) > 0;
        }
        return false;
    }

private:
    const ReadFiles& m_read;
    qint64 m_since;
    std::vector<std::optional<std::unordered_set<std::string>>> m_files;
};

} // namespace

QCoro::Task<> AppState::refreshAll() {
    co_await detectAdapters();
    co_await refreshUsage();
    co_await registerAndRefresh();
}

AppState::LogChanges AppState::LogChanges::with(const LogChanges& other) const {
    if (!onlyFiles || !other.onlyFiles)
        return {};
    QStringList files = *onlyFiles;
    for (const QString& file : *other.onlyFiles) {
        if (!files.contains(file))
            files << file;
    }
    return {files};
}

void AppState::requestRefresh(LogChanges changes) {
    // However many arrive meanwhile: one more.
    m_requestedNext = m_requestedNext ? m_requestedNext->with(changes) : changes;
    if (m_requestedRunning)
        return;
    m_requestedRunning = true;
    startJob([this]() -> QCoro::Task<> {
        while (m_requestedNext) {
            setNextLogChanges(*std::exchange(m_requestedNext, std::nullopt));
            // Named tasks: GCC 12 mishandles temporaries inside a co_await expression.
            QCoro::Task<> usage = refreshLocalUsage(true);
            co_await usage;
            // The server's answer (or its time-out) never holds up the next read of the logs.
            syncInBackground();
        }
        m_requestedRunning = false;
    });
}

void AppState::syncInBackground() {
    if (m_syncRunning) {
        m_syncAgain = true;
        return;
    }
    m_syncRunning = true;
    startJob([this]() -> QCoro::Task<> {
        do {
            m_syncAgain = false;
            QCoro::Task<> sync = registerAndRefresh();
            co_await sync;
        } while (m_syncAgain);
        m_syncRunning = false;
    });
}

QCoro::Task<> AppState::detectAdapters() {
    // A detection that began before another (say, before a key was saved) ends with older
    // news: finishing last, it put the saved Cursor key back among the sources not found.
    const quint64 run = ++m_detections;
    const std::vector<std::unique_ptr<UsageAdapter>> adapters = makeAdapters();
    std::map<CodingApp, AdapterAvailability> statuses;
    for (const auto& adapter : adapters)
        statuses[adapter->app()] = co_await adapter->detectAvailability();
    if (run != m_detections)
        co_return;
    m_adapterStatuses = std::move(statuses);
    emit adapterStatusesChanged();
}

QCoro::Task<> AppState::refreshUsage() {
    // Refreshing until the upload is through: the button pressed spins while it waits.
    QCoro::Task<> local = refreshLocalUsage(false);
    co_await local;
    if (!m_isRefreshing)
        co_return; // ended early, with nothing to send
    co_await syncAggregates();
    setRefreshing(false);
}

QCoro::Task<> AppState::refreshLocalUsage(bool endRefreshing) {
    // Handed to the adapters before the first await: it belongs to this refresh only.
    const std::vector<std::unique_ptr<UsageAdapter>> adapters = makeAdapters();
    for (const auto& adapter : adapters) {
        if (auto* local = dynamic_cast<LocalLogAdapter*>(adapter.get()))
            local->setChangedFiles(m_nextLogChanges.onlyFiles);
    }
    m_nextLogChanges = {};
    if (!m_data.profile)
        co_return;
    setRefreshing(true);
    const quint64 generation = m_profileGeneration;
    const QDateTime since = start(Timeframe::month);
    std::vector<TokenUsageEvent> collected;
    ReadFiles readFiles;
    if (m_data.demoMode) {
        for (Timeframe timeframe : allTimeframes) {
            auto demo = DemoDataProvider::events(*m_data.profile, start(timeframe), timeframe, now(), calendar());
            std::move(demo.begin(), demo.end(), std::back_inserter(collected));
        }
    } else {
        // Every source reads at once: one that reads a database on one core (OpenCode's) or
        // waits on the network (Cursor's) then costs no more than the largest.
        struct Read {
            UsageAdapter* adapter;
            QCoro::Task<std::vector<TokenUsageEvent>> events;
        };
        std::vector<Read> reads;
        for (const auto& adapter : adapters) {
            if (m_data.sourceSettings.enabledApps.count(adapter->app()))
                reads.push_back({adapter.get(), adapter->fetchUsageSince(since)});
            else
                setSourceHealth(adapter->app(), {}); // a source turned off has nothing to report
        }
        for (Read& read : reads) {
            UsageAdapter* adapter = read.adapter;
            try {
                std::vector<TokenUsageEvent> events = co_await read.events;
                // Asked again: the source may have been turned off while it was read.
                if (!m_data.sourceSettings.enabledApps.count(adapter->app())) {
                    setSourceHealth(adapter->app(), {});
                    continue;
                }
                setSourceHealth(adapter->app(), {true, {}});
                if (auto* local = dynamic_cast<LocalLogAdapter*>(adapter); local && local->readFiles())
                    readFiles.emplace_back(adapter->app(), local->readFiles());
                if (auto* local = dynamic_cast<LocalLogAdapter*>(adapter); local && local->runningTotals()) {
                    // Saved with the events they name, so a restart counts only what is new.
                    if (local->runningTotals()->stores.empty())
                        m_data.runningTotals.erase(rawValue(adapter->app()));
                    else
                        m_data.runningTotals[rawValue(adapter->app())] = *local->runningTotals();
                }
                if (collected.empty())
                    collected = std::move(events);
                else
                    collected.insert(collected.end(), std::make_move_iterator(events.begin()),
                                     std::make_move_iterator(events.end()));
            } catch (const UsageAdapterError& error) {
                // Read again as soon as the keyring opens.
                if (error.isKeyringLocked())
                    m_keyWaitsForKeyring = true;
                setSourceHealth(adapter->app(), {false, error.description()});
                setSyncStatus(shortName(adapter->app()) + QStringLiteral(": ") + error.description());
            } catch (const Error& error) {
                setSourceHealth(adapter->app(), {false, error.description()});
                setSyncStatus(shortName(adapter->app()) + QStringLiteral(": ") + error.description());
            }
        }
    }
    // A month of heavy use is a hundred thousand events: sift them off the main thread, and
    // compare them there with what the document holds (null when nothing changed).
    auto all = std::make_shared<std::vector<TokenUsageEvent>>(std::move(collected));
    QFuture<std::shared_ptr<QList<TokenUsageEvent>>> unique = QtConcurrent::run(
        [all, before = m_data.usageEvents, read = std::move(readFiles), sinceMsecs = since.toMSecsSinceEpoch()] {
            auto kept = std::make_shared<QList<TokenUsageEvent>>();
            Sieve sieve(*kept, all->size() + static_cast<size_t>(before.size()));
            for (TokenUsageEvent& event : *all)
                sieve.offer(std::move(event), [](const TokenUsageEvent&) { return true; });
            StillCounted stillCounted(read, sinceMsecs);
            for (const TokenUsageEvent& event : before)
                sieve.offer(event, stillCounted);
            return *kept == before ? nullptr : kept;
        });
    std::shared_ptr<QList<TokenUsageEvent>> kept = co_await unique;
    // A reset while the sources were read: their events belong to a profile that is gone.
    if (!isCurrentProfile(generation)) {
        setRefreshing(false);
        co_return;
    }
    // Unchanged events keep their list, so that comparing the document later costs nothing.
    if (kept)
        m_data.usageEvents = std::move(*kept);
    m_data.lastRefreshAt = now();
    saveAndRefreshMenuTitle();
    rebuildLeaderboard();
    if (endRefreshing)
        setRefreshing(false);
}

QString AppState::eventKey(const TokenUsageEvent& event) {
    const double seconds = static_cast<double>(event.timestamp.toMSecsSinceEpoch()) / 1000.0;
    return rawValue(event.app) + QLatin1Char('-') + shortestDecimalWithFraction(seconds) + QLatin1Char('-') +
           QString::number(event.tokens) + QLatin1Char('-') + event.sourceDescription;
}

std::vector<TokenUsageEvent> AppState::deduplicate(const std::vector<TokenUsageEvent>& events) const {
    std::vector<TokenUsageEvent> copy = events;
    return deduplicate(std::move(copy));
}

std::vector<TokenUsageEvent> AppState::deduplicate(std::vector<TokenUsageEvent>&& events) {
    std::vector<TokenUsageEvent> kept;
    siftDuplicates(std::move(events), kept);
    return kept;
}

AppTokenMap AppState::breakdown(Timeframe timeframe) const {
    // Runs on the main thread over a month of events several times per refresh: compare
    // plain milliseconds and add into an array instead of comparing QDateTimes into a map.
    const qint64 from = start(timeframe).toMSecsSinceEpoch();
    std::array<qint64, CodingApp::knownCount> sums{};
    std::array<bool, CodingApp::knownCount> seen{};
    AppTokenMap result; // assistants this version does not read, from a newer one's document
    for (const TokenUsageEvent& event : m_data.usageEvents) {
        // No upper bound: an event dated in the future counts.
        if (event.timestamp.toMSecsSinceEpoch() < from)
            continue;
        if (!event.app.isKnown()) {
            result[event.app] = saturatingAdd(result[event.app], event.tokens);
            continue;
        }
        const auto i = static_cast<size_t>(event.app.id());
        sums[i] = saturatingAdd(sums[i], event.tokens);
        seen[i] = true;
    }
    for (CodingApp app : allCodingApps) {
        if (seen[static_cast<size_t>(app.id())])
            result[app] = sums[static_cast<size_t>(app.id())];
    }
    return result;
}

std::vector<TokenAggregate> AppState::aggregatesForSync() const {
    std::vector<TokenAggregate> aggregates;
    for (Timeframe timeframe : allTimeframes) {
        const QDateTime periodStart = start(timeframe);
        const AppTokenMap sums = breakdown(timeframe);
        for (CodingApp app : allCodingApps) {
            auto it = sums.find(app);
            aggregates.push_back({app, timeframe, periodStart, it == sums.end() ? 0 : it->second});
        }
    }
    return aggregates;
}

QCoro::Task<> AppState::syncAggregates() {
    // Sample figures never leave the machine: friends would take them for real ones.
    if (!m_data.profile || m_data.demoMode || !actsOnServer())
        co_return;
    const quint64 generation = m_profileGeneration;
    // Totals the server already has are not sent again; a new period changes every start.
    const quint64 serial = startUpload();
    if (serial == 0)
        co_return;
    // What is sent lives in a member, not in this frame: GCC 12 miscompiles class-type
    // locals kept across a co_await at -O2.
    try {
        const Uploaded& upload = m_uploads.at(serial);
        // Each computer of the profile sends its own totals; the server adds them up.
        std::optional<ThisComputer> computer;
        if (m_data.deviceId)
            computer = thisComputer();
        QCoro::Task<> sent =
            m_syncClient->uploadAggregates(upload.profile, upload.aggregates, upload.backendURL, computer);
        co_await sent;
        finishUpload(serial, isCurrentProfile(generation));
        m_uploadProblem.clear();
        m_uploadRetry->stop();
        m_nextUploadRetry = m_firstUploadRetry;
        // A retry that went through takes its failure off the status line.
        if (isCurrentProfile(generation) && m_syncStatus.startsWith(QLatin1String(uploadFailedPrefix)))
            setSyncStatus(syncedStatus());
    } catch (const Error& error) {
        noteRemoval(error);
        finishUpload(serial, false);
        if (isCurrentProfile(generation)) {
            m_uploadProblem = error.description();
            setSyncStatus(QLatin1String(uploadFailedPrefix) + error.description());
            retryUploadLater();
        }
    }
}

void AppState::retryUploadLater() {
    if (m_firstUploadRetry.count() <= 0 || m_uploadRetry->isActive())
        return;
    m_uploadRetry->start(m_nextUploadRetry);
    // Not sooner than the last time, and never later than the next refresh would try anyway.
    m_nextUploadRetry = std::min<std::chrono::milliseconds>(m_nextUploadRetry * 2, std::chrono::minutes(5));
}

quint64 AppState::startUpload() {
    Uploaded upload{*m_data.profile, m_data.backendURL, aggregatesForSync()};
    if (m_uploaded == upload)
        return 0;
    m_uploaded.reset();
    m_uploads[++m_uploadSerial] = std::move(upload);
    return m_uploadSerial;
}

void AppState::finishUpload(quint64 serial, bool accepted) {
    auto it = m_uploads.find(serial);
    // With two uploads in flight the server may apply them in either order: then neither
    // is known to be what it holds.
    if (accepted && serial == m_uploadSerial && m_uploads.size() == 1)
        m_uploaded = std::move(it->second);
    m_uploads.erase(it);
}

} // namespace burnboard
