#include "AppState.h"

#include "logs/AssistantLogReader.h"
#include "model/DecimalText.h"
#include "sources/CursorUsageAdapter.h"
#include "sources/LocalLogAdapters.h"
#include "storage/KeyringWatch.h"

#include <QNetworkAccessManager>

#include <QTimer>
#include <algorithm>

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
      m_saver(new DocumentSaver([this]() -> const AppData& { return m_data; },
                                [store = m_store.get()](const AppData& data) { return store->save(data); },
                                seams.usageSaveDelay, this)),
      m_uploadRetry(new QTimer(this)), m_firstUploadRetry(seams.uploadRetryDelay),
      m_nextUploadRetry(seams.uploadRetryDelay) {
    m_uploadRetry->setSingleShot(true);
    connect(m_uploadRetry, &QTimer::timeout, this, [this] { startJob([this] { return syncAggregates(); }); });
    if (!seams.syncClient)
        m_ownedSyncClient = std::make_unique<SyncClient>(m_network.get());
    m_syncClient = seams.syncClient ? seams.syncClient : m_ownedSyncClient.get();

    m_data = m_store->load();
    // A placeholder earlier versions started with: no server was ever there.
    if (m_data.backendURL == QStringLiteral("https://burnboard.example.com/api"))
        m_data.backendURL.clear();
    if (m_store->foundUnreadable())
        m_unreadableStateFile = m_store->filePath();
    // Its keys come from the keyring the app keeps them in, never made up by the client.
    m_syncClient->setMakesKeys(false);
    restoreProfileFromKeyring();
    if (m_data.profile && !m_data.deviceId) {
        ensureDeviceId();
        m_saver->request();
    }
    readComputerKey();
    if (m_data.computerRemoved)
        m_syncStatus = computerRemovedStatus();
    // Without asking: a start writes the copy only when it changed, and a locked keyring
    // makes the write wait for its unlock rather than prompt at login.
    keepProfileInKeyring(Unlock::wait);
    connect(new KeyringWatch(this), &KeyringWatch::changed, this, &AppState::keyringChanged);
    refreshAPIKeyConnections();
    rebuildLeaderboard();
}

AppState::AppState(QObject* parent) : AppState(Seams{}, parent) {}

AppState::~AppState() { m_saver->finish(); }

AppTextMap AppState::apiAccountEmails() const { return m_data.sourceSettings.apiAccountEmails.value_or(AppTextMap{}); }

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

QString AppState::friendsNeedAServer() {
    return QStringLiteral("Friends need a server: join with an invite link, or host a board.");
}

qint64 AppState::currentTotal() const { return sumOf(currentBreakdown()); }

void AppState::saveAndRefreshMenuTitle() {
    keepProfileInKeyring();
    m_saver->request();
    emit dataChanged();
    if (onMenuBarContentChange)
        onMenuBarContentChange(menuBarEntries());
}

void AppState::setSyncStatus(const QString& status) {
    // Once removed, what the server refuses is no news: the line keeps saying why.
    if (m_data.computerRemoved && status != computerRemovedStatus() &&
        (status.startsWith(QLatin1String("Backend offline")) || status.contains(computerRemovedStatus().left(40))))
        return;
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
    // The boards came, but the server refused this computer's totals: never "Synced".
    if (!m_uploadProblem.isEmpty())
        return QStringLiteral("Aggregate sync failed: ") + m_uploadProblem;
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
        for (auto& local : localLogAdapters(m_data.sourceSettings))
            adapters.push_back(std::move(local));
    }
    // Local sources keep what they read between refreshes, so a refresh reads what changed.
    for (const auto& adapter : adapters) {
        if (auto* local = dynamic_cast<LocalLogAdapter*>(adapter.get())) {
            auto& cache = m_readCaches[adapter->app()];
            if (!cache) {
                cache = std::make_shared<LogReadCache>();
                // Where the running totals stood when the document was saved.
                if (auto it = m_data.runningTotals.find(rawValue(adapter->app())); it != m_data.runningTotals.end())
                    cache->setRunningTotals(it->second);
            }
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
