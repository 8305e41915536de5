#include "AppState.h"

#include "model/DecimalText.h"
#include "sources/AssistantLogReader.h"
#include "sources/CursorUsageAdapter.h"
#include "sources/LocalLogAdapters.h"

#include <QNetworkAccessManager>

#include <algorithm>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace burnboard {

qint64 sumOf(const AppTokenMap& breakdown) {
    qint64 total = 0;
    for (const auto& [app, tokens] : breakdown)
        total = saturatingAdd(total, tokens);
    return total;
}

AppState::AppState(Seams seams, QObject* parent)
    : QObject(parent), m_store(seams.store ? std::move(seams.store) : std::make_unique<LocalStore>()),
      m_network(std::make_unique<QNetworkAccessManager>()), m_adapterFactory(std::move(seams.adapters)),
      m_clock(seams.clock ? std::move(seams.clock) : [] { return QDateTime::currentDateTimeUtc(); }),
      m_calendar(seams.calendar ? std::move(seams.calendar) : [] { return Calendar::current(); }),
      m_usageSaveDelay(seams.usageSaveDelay), m_usageSave(new QTimer(this)) {
    m_usageSave->setSingleShot(true);
    connect(m_usageSave, &QTimer::timeout, this, [this] {
        m_usageSaveDue = true;
        persist();
    });
    if (!seams.syncClient)
        m_ownedSyncClient = std::make_unique<SyncClient>(m_network.get());
    m_syncClient = seams.syncClient ? seams.syncClient : m_ownedSyncClient.get();

    m_data = m_store->load();
    if (m_store->foundUnreadable())
        m_unreadableStateFile = m_store->filePath();
    refreshAPIKeyConnections();
    rebuildLeaderboard();
}

AppState::AppState(QObject* parent) : AppState(Seams{}, parent) {}

AppState::~AppState() {
    // Nothing is lost on quit: finish the write in flight, then the one waiting.
    m_save.waitForFinished();
    if (m_saveWanted && !sameDocument(m_data, m_written))
        m_store->save(m_data);
}

AppTextMap AppState::apiAccountEmails() const {
    return m_data.sourceSettings.apiAccountEmails.value_or(AppTextMap{});
}

std::vector<Friend> AppState::acceptedFriends() const {
    std::vector<Friend> result;
    for (const Friend& person : m_data.friends)
        if (person.status == FriendRequestStatus::accepted)
            result.push_back(person);
    return result;
}

std::vector<Friend> AppState::pendingFriends() const {
    // Requests waiting for the user's answer first.
    std::vector<Friend> result;
    for (const FriendRequestDirection direction : {FriendRequestDirection::inbound, FriendRequestDirection::outbound})
        for (const Friend& person : m_data.friends)
            if (person.status == FriendRequestStatus::pending && person.direction == direction)
                result.push_back(person);
    return result;
}

int AppState::incomingRequestCount() const {
    return int(std::count_if(m_data.friends.begin(), m_data.friends.end(), [](const Friend& person) {
        return person.status == FriendRequestStatus::pending && person.direction == FriendRequestDirection::inbound;
    }));
}

std::vector<Friend> AppState::newIncomingRequests(const std::vector<Friend>& before, const std::vector<Friend>& after) {
    const auto incoming = [](const Friend& person) {
        return person.status == FriendRequestStatus::pending && person.direction == FriendRequestDirection::inbound;
    };
    std::vector<Friend> arrived;
    for (const Friend& person : after) {
        if (!incoming(person))
            continue;
        const bool known = std::any_of(before.begin(), before.end(),
                                       [&](const Friend& old) { return old.id == person.id && incoming(old); });
        if (!known)
            arrived.push_back(person);
    }
    return arrived;
}

qint64 AppState::currentTotal() const { return sumOf(currentBreakdown()); }

void AppState::persist() {
    m_saveWanted = true;
    if (m_saveRunning)
        return;
    // Changes made in the same turn of the event loop are written once.
    m_saveRunning = true;
    QTimer::singleShot(0, this, [this] { startSave(); });
}

bool AppState::sameDocument(const AppData& data, const std::optional<AppData>& written) {
    if (!written)
        return false;
    return ignoringTimes(data, *written) == *written;
}

// The time of a refresh or a board fetch that found nothing new is no reason to write; it
// goes with the next change.
AppData AppState::ignoringTimes(AppData data, const AppData& reference) {
    data.lastRefreshAt = reference.lastRefreshAt;
    if (data.friendTotals && reference.friendTotals)
        for (KeptBoard& board : data.friendTotals->boards)
            if (const KeptBoard* other = reference.friendTotals->board(board.timeframe))
                board.fetchedAt = other->fetchedAt;
    return data;
}

bool AppState::onlyUsageChanged() const {
    if (!m_handedToSave)
        return false;
    AppData compared = ignoringTimes(m_data, *m_handedToSave);
    compared.usageEvents = m_handedToSave->usageEvents;
    return compared == *m_handedToSave;
}

void AppState::startSave() {
    if (!m_saveWanted) {
        m_saveRunning = false;
        return;
    }
    if (m_usageSaveDelay.count() > 0 && !m_usageSaveDue && onlyUsageChanged()) {
        // Written when the delay is over (not restarted by later changes), or with the next
        // other change.
        if (!m_usageSave->isActive())
            m_usageSave->start(m_usageSaveDelay);
        m_saveRunning = false;
        return;
    }
    m_usageSave->stop();
    m_usageSaveDue = false;
    m_saveWanted = false;
    m_saveRunning = true;
    m_handedToSave = m_data;
    // A month of heavy use is a large document: encoding it must not stall the interface.
    m_save = QtConcurrent::run([this, snapshot = m_data] {
        // Only this job and the destructor touch what was written; saves never overlap.
        if (sameDocument(snapshot, m_written))
            return;
        if (m_store->save(snapshot))
            m_written = snapshot;
        else
            m_written.reset();
    });
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
        watcher->deleteLater();
        startSave(); // the latest document, if anything changed meanwhile
    });
    watcher->setFuture(m_save);
}

void AppState::saveAndRefreshMenuTitle() {
    persist();
    emit dataChanged();
    if (onMenuBarContentChange)
        onMenuBarContentChange(menuBarEntries());
}

void AppState::setSyncStatus(const QString& status) {
    m_syncStatus = status;
    emit syncStatusChanged();
}

void AppState::setSourceHealth(CodingApp app, SourceHealth health) {
    const auto it = m_sourceHealth.find(app);
    if (it != m_sourceHealth.end() && it->second.fetched == health.fetched && it->second.error == health.error)
        return;
    m_sourceHealth[app] = std::move(health);
    emit sourceHealthChanged();
}

QString AppState::syncedStatus() const {
    for (const auto& [app, health] : m_sourceHealth)
        if (!health.error.isEmpty())
            return shortName(app) + QStringLiteral(": ") + health.error;
    return QStringLiteral("Synced");
}

void AppState::setRefreshing(bool refreshing) {
    m_isRefreshing = refreshing;
    emit isRefreshingChanged();
}

void AppState::setLeaderboardRows(std::vector<LeaderboardRow> rows) {
    m_leaderboardRows = std::move(rows);
    emit leaderboardRowsChanged();
}

namespace {
QCoro::Task<> runJob(std::function<QCoro::Task<>()> job, std::function<void()> done) {
    co_await job();
    done();
}
} // namespace

void AppState::startJob(std::function<QCoro::Task<>()> job) {
    ++m_runningJobs;
    runJob(std::move(job), [this] {
        if (--m_runningJobs == 0)
            emit jobsFinished();
    });
}

void AppState::followUp(std::function<QCoro::Task<>()> job) {
    ++m_runningJobs;
    QTimer::singleShot(0, this, [this, job = std::move(job)]() mutable {
        // The task runs on by itself; `done` keeps the count of jobs still running.
        runJob(std::move(job), [this] {
            if (--m_runningJobs == 0)
                emit jobsFinished();
        });
    });
}

std::vector<std::unique_ptr<UsageAdapter>> AppState::makeAdapters() const {
    std::vector<std::unique_ptr<UsageAdapter>> adapters;
    if (m_adapterFactory) {
        adapters = m_adapterFactory(m_data.sourceSettings);
    } else {
        adapters.push_back(std::make_unique<CursorUsageAdapter>(m_data.sourceSettings, m_network.get()));
        adapters.push_back(std::make_unique<ClaudeCodeUsageAdapter>(m_data.sourceSettings));
        adapters.push_back(std::make_unique<CodexUsageAdapter>(m_data.sourceSettings));
    }
    // Local sources keep what they read between refreshes, so a refresh reads what changed.
    for (const auto& adapter : adapters) {
        if (auto* local = dynamic_cast<LocalLogAdapter*>(adapter.get())) {
            auto& cache = m_readCaches[adapter->app()];
            if (!cache)
                cache = std::make_shared<LogReadCache>();
            local->setReadCache(cache);
        }
    }
    return adapters;
}

void AppState::forgetWhatWasRead() {
    for (auto& [app, cache] : m_readCaches)
        cache->clear();
}

} // namespace burnboard
