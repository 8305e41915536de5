// Profile, registration with the backend, and friends.
#include "AppState.h"

#include "model/Handle.h"

namespace burnboard {

QString AppState::normalizeHandle(const QString& handle) { return Handle::normalize(handle); }

UserProfile AppState::mergeLocalProfile(const UserProfile& local, const UserProfile& backend) {
    UserProfile merged = backend;
    if (!merged.avatarDataURL)
        merged.avatarDataURL = local.avatarDataURL;
    return merged;
}

void AppState::createProfile(const QString& handle) {
    const QString normalized = normalizeHandle(handle);
    if (normalized.isEmpty())
        return;
    UserProfile profile = UserProfile::make(normalized);
    profile.createdAt = now();
    m_data.profile = profile;
    saveAndRefreshMenuTitle();
    followUp([this] { return registerAndRefresh(); });
}

void AppState::applySyncedFriends(const std::vector<SyncedFriend>& friends) {
    std::vector<Friend> converted;
    const QDateTime applied = now();
    for (const SyncedFriend& person : friends)
        converted.push_back({person.id, person.handle, person.inviteCode, person.avatarDataURL, person.status,
                             person.direction, applied});
    m_data.friends = std::move(converted);
    saveAndRefreshMenuTitle();
    rebuildLeaderboard();
}

QCoro::Task<> AppState::registerAndRefresh() {
    if (!m_data.profile)
        co_return;
    try {
        const UserProfile backend = co_await m_syncClient->upsertUser(*m_data.profile, m_data.backendURL);
        m_data.profile = mergeLocalProfile(*m_data.profile, backend);
        const std::vector<SyncedFriend> friends = co_await m_syncClient->fetchFriends(backend, m_data.backendURL);
        applySyncedFriends(friends);
        co_await syncAggregates();
        const Timeframe selected = m_selectedTimeframe;
        std::vector<LeaderboardRow> selectedRows =
            co_await m_syncClient->fetchLeaderboard(backend, selected, m_data.backendURL);
        std::vector<LeaderboardRow> todayRows;
        if (m_selectedTimeframe == Timeframe::today)
            todayRows = selectedRows;
        else
            todayRows = co_await m_syncClient->fetchLeaderboard(backend, Timeframe::today, m_data.backendURL);
        m_todayMenuRows = std::move(todayRows);
        if (!m_data.demoMode) {
            setLeaderboardRows(std::move(selectedRows));
            saveAndRefreshMenuTitle();
        }
        setSyncStatus(QStringLiteral("Synced"));
    } catch (const Error& error) {
        setSyncStatus(QStringLiteral("Backend offline: ") + error.description());
        rebuildLeaderboard();
    }
}

QCoro::Task<> AppState::sendFriendRequest(QString handleOrInviteCode) {
    if (!m_data.profile)
        co_return;
    try {
        const std::vector<SyncedFriend> friends =
            co_await m_syncClient->sendFriendRequest(*m_data.profile, handleOrInviteCode.trimmed(), m_data.backendURL);
        applySyncedFriends(friends);
        setSyncStatus(QStringLiteral("Friend request sent"));
    } catch (const Error& error) {
        setSyncStatus(error.description());
    }
}

QCoro::Task<> AppState::respondToRequest(Friend person, FriendRequestStatus status) {
    if (!m_data.profile)
        co_return;
    try {
        const std::vector<SyncedFriend> friends =
            co_await m_syncClient->respondToRequest(*m_data.profile, person.id, status, m_data.backendURL);
        applySyncedFriends(friends);
        setSyncStatus(status == FriendRequestStatus::accepted ? QStringLiteral("Friend accepted")
                                                              : QStringLiteral("Friend declined"));
    } catch (const Error& error) {
        setSyncStatus(error.description());
        co_return;
    }
    co_await registerAndRefresh();
}

} // namespace burnboard
