// Usage refresh and aggregation.
#include "AppState.h"

#include "DemoDataProvider.h"
#include "model/DecimalText.h"

#include <QCoro/QCoroFuture>
#include <QHash>

#include <array>
#include <QtConcurrent/QtConcurrentRun>


namespace burnboard {

QCoro::Task<> AppState::refreshAll() {
    co_await detectAdapters();
    co_await refreshUsage();
    co_await registerAndRefresh();
}

QCoro::Task<> AppState::detectAdapters() {
    const std::vector<std::unique_ptr<UsageAdapter>> adapters = makeAdapters();
    std::map<CodingApp, AdapterAvailability> statuses;
    for (const auto& adapter : adapters)
        statuses[adapter->app()] = co_await adapter->detectAvailability();
    m_adapterStatuses = std::move(statuses);
    emit adapterStatusesChanged();
}

QCoro::Task<> AppState::refreshUsage() {
    if (!m_data.profile)
        co_return;
    setRefreshing(true);
    const QDateTime since = start(Timeframe::month);
    std::vector<TokenUsageEvent> collected;
    if (m_data.demoMode) {
        for (Timeframe timeframe : allTimeframes) {
            auto demo = DemoDataProvider::events(*m_data.profile, start(timeframe), timeframe, now(), calendar());
            std::move(demo.begin(), demo.end(), std::back_inserter(collected));
        }
    } else {
        const std::vector<std::unique_ptr<UsageAdapter>> adapters = makeAdapters();
        for (const auto& adapter : adapters) {
            // Read again for every adapter: a setting may change while an earlier one works.
            if (!m_data.sourceSettings.enabledApps.count(adapter->app()))
                continue;
            try {
                std::vector<TokenUsageEvent> events = co_await adapter->fetchUsageSince(since);
                if (collected.empty())
                    collected = std::move(events);
                else
                    collected.insert(collected.end(), std::make_move_iterator(events.begin()),
                                     std::make_move_iterator(events.end()));
            } catch (const Error& error) {
                setSyncStatus(shortName(adapter->app()) + QStringLiteral(": ") + error.description());
            }
        }
    }
    // A month of heavy use is a hundred thousand events: sift them off the main thread.
    auto all = std::make_shared<std::vector<TokenUsageEvent>>(std::move(collected));
    QFuture<std::shared_ptr<QList<TokenUsageEvent>>> unique = QtConcurrent::run([all] {
        std::vector<TokenUsageEvent> kept = deduplicate(std::move(*all));
        auto list = std::make_shared<QList<TokenUsageEvent>>();
        list->reserve(static_cast<qsizetype>(kept.size()));
        std::move(kept.begin(), kept.end(), std::back_inserter(*list));
        return list;
    });
    m_data.usageEvents = std::move(*co_await unique);
    m_data.lastRefreshAt = now();
    saveAndRefreshMenuTitle();
    rebuildLeaderboard();
    co_await syncAggregates();
    setRefreshing(false);
}

QString AppState::eventKey(const TokenUsageEvent& event) {
    const double seconds = static_cast<double>(event.timestamp.toMSecsSinceEpoch()) / 1000.0;
    return rawValue(event.app) + QLatin1Char('-') + shortestDecimalWithFraction(seconds) + QLatin1Char('-') +
           QString::number(event.tokens) + QLatin1Char('-') + event.sourceDescription;
}

namespace {
// Two events are the same usage when their event-key texts are equal, that is when app,
// instant, tokens and source text are equal (the key writes the instant as a shortest
// round-trip decimal, so equal instants give equal texts and different ones differ).
bool sameKey(const TokenUsageEvent& a, const TokenUsageEvent& b) {
    return a.app == b.app && a.tokens == b.tokens && a.timestamp.toMSecsSinceEpoch() == b.timestamp.toMSecsSinceEpoch() &&
           a.sourceDescription == b.sourceDescription;
}
} // namespace

std::vector<TokenUsageEvent> AppState::deduplicate(const std::vector<TokenUsageEvent>& events) const {
    std::vector<TokenUsageEvent> copy = events;
    return deduplicate(std::move(copy));
}

std::vector<TokenUsageEvent> AppState::deduplicate(std::vector<TokenUsageEvent>&& events) {
    // Every event of one source shares one description text: hash each text once.
    QHash<const QChar*, size_t> descriptionHashes;
    // Hash of the key → index of the first event kept with it.
    QMultiHash<size_t, size_t> firstByHash;
    firstByHash.reserve(static_cast<qsizetype>(events.size()));
    std::vector<TokenUsageEvent> kept;
    kept.reserve(events.size());
    for (TokenUsageEvent& event : events) {
        const QString& description = event.sourceDescription;
        auto cached = descriptionHashes.constFind(description.constData());
        if (cached == descriptionHashes.cend())
            cached = descriptionHashes.insert(description.constData(), qHash(description));
        const size_t hash = qHashMulti(*cached, static_cast<int>(event.app), event.timestamp.toMSecsSinceEpoch(),
                                       event.tokens);
        bool seen = false;
        for (auto it = firstByHash.constFind(hash); it != firstByHash.cend() && it.key() == hash; ++it) {
            if (sameKey(kept[*it], event)) {
                seen = true;
                break;
            }
        }
        if (!seen) {
            firstByHash.insert(hash, kept.size());
            kept.push_back(std::move(event));
        }
    }
    return kept;
}

AppTokenMap AppState::breakdown(Timeframe timeframe) const {
    // Runs on the main thread over a month of events several times per refresh: compare
    // plain milliseconds and add into an array instead of comparing QDateTimes into a map.
    const qint64 from = start(timeframe).toMSecsSinceEpoch();
    std::array<qint64, allCodingApps.size()> sums{};
    std::array<bool, allCodingApps.size()> seen{};
    for (const TokenUsageEvent& event : m_data.usageEvents) {
        // No upper bound: an event dated in the future counts.
        if (event.timestamp.toMSecsSinceEpoch() >= from) {
            const auto i = static_cast<size_t>(event.app);
            sums[i] = saturatingAdd(sums[i], event.tokens);
            seen[i] = true;
        }
    }
    AppTokenMap result;
    for (CodingApp app : allCodingApps) {
        if (seen[static_cast<size_t>(app)])
            result[app] = sums[static_cast<size_t>(app)];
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
    if (!m_data.profile)
        co_return;
    try {
        co_await m_syncClient->uploadAggregates(*m_data.profile, aggregatesForSync(), m_data.backendURL);
    } catch (const Error& error) {
        setSyncStatus(QStringLiteral("Aggregate sync failed: ") + error.description());
    }
}

} // namespace burnboard
