// Usage refresh and aggregation.
#include "AppState.h"

#include "DemoDataProvider.h"
#include "model/DecimalText.h"

#include <QCoro/QCoroFuture>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <unordered_set>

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
                std::move(events.begin(), events.end(), std::back_inserter(collected));
            } catch (const Error& error) {
                setSyncStatus(shortName(adapter->app()) + QStringLiteral(": ") + error.description());
            }
        }
    }
    // A month of heavy use is a hundred thousand events: sift them off the main thread.
    auto all = std::make_shared<const std::vector<TokenUsageEvent>>(std::move(collected));
    QFuture<std::shared_ptr<std::vector<TokenUsageEvent>>> unique = QtConcurrent::run([this, all] {
        return std::make_shared<std::vector<TokenUsageEvent>>(deduplicate(*all));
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
// The parts of the event key, compared as values: equal exactly when the key texts are equal
// (the key writes the time as a shortest round-trip decimal, so equal times give equal texts).
struct EventKeyParts {
    CodingApp app;
    qint64 msecs;
    qint64 tokens;
    const QString* sourceDescription;
    size_t descriptionHash;
    bool operator==(const EventKeyParts& o) const {
        return app == o.app && msecs == o.msecs && tokens == o.tokens && descriptionHash == o.descriptionHash &&
               *sourceDescription == *o.sourceDescription;
    }
};
struct EventKeyHash {
    size_t operator()(const EventKeyParts& k) const {
        return qHashMulti(k.descriptionHash, static_cast<int>(k.app), k.msecs, k.tokens);
    }
};
} // namespace

std::vector<TokenUsageEvent> AppState::deduplicate(const std::vector<TokenUsageEvent>& events) const {
    std::unordered_set<EventKeyParts, EventKeyHash> seen;
    seen.reserve(events.size());
    // Every event of one source shares one description text: hash each text once.
    QHash<const QChar*, size_t> descriptionHashes;
    std::vector<TokenUsageEvent> kept;
    kept.reserve(events.size());
    for (const TokenUsageEvent& event : events) {
        const QString& description = event.sourceDescription;
        auto cached = descriptionHashes.find(description.constData());
        if (cached == descriptionHashes.end())
            cached = descriptionHashes.insert(description.constData(), qHash(description));
        if (seen.insert({event.app, event.timestamp.toMSecsSinceEpoch(), event.tokens, &description, *cached}).second)
            kept.push_back(event);
    }
    return kept;
}

AppTokenMap AppState::breakdown(Timeframe timeframe) const {
    const QDateTime from = start(timeframe);
    AppTokenMap sums;
    for (const TokenUsageEvent& event : m_data.usageEvents) {
        // No upper bound: an event dated in the future counts.
        if (event.timestamp >= from)
            sums[event.app] = saturatingAdd(sums[event.app], event.tokens);
    }
    return sums;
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
