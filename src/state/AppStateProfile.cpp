// Profile, registration with the backend, and friends.
#include "AppState.h"

#include "model/Handle.h"
#include "model/JoinLink.h"

#include <algorithm>

namespace burnboard {

// Cut as the server cuts, so the profile holds from the start the handle friends will see.
QString AppState::normalizeHandle(const QString& handle) { return Handle::withSuffix(Handle::normalize(handle), {}); }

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
    ensureDeviceId();
    ++m_profileGeneration;
    m_data.computerRemoved = false;
    m_computerKeys.clear();
    m_computerKeyUnread = false;
    // The user acts: the keyring may ask to be unlocked for the new profile's key.
    if (hasServer() || (m_pendingJoin && m_pendingJoin->usable()))
        ensureComputerKey(Unlock::ask);
    if (m_pendingJoin && m_pendingJoin->usable()) {
        // Joining a friend: their server becomes this profile's, then the request goes out.
        const QString code = m_pendingJoin->link.code;
        m_data.backendURL = m_pendingJoin->link.server;
        clearPendingJoin();
        saveAndRefreshMenuTitle();
        followUp([this, code] { return registerAndRequest(code); });
        return;
    }
    saveAndRefreshMenuTitle();
    followUp([this] { return registerAndRefresh(); });
}

void AppState::changeHandle(const QString& handle) {
    const QString normalized = normalizeHandle(handle);
    if (!m_data.profile || normalized.isEmpty())
        return;
    keepGivenHandle();
    if (normalized == m_data.profile->handle)
        return;
    m_data.profile->handle = normalized;
    saveAndRefreshMenuTitle();
    rebuildLeaderboard();
    followUp([this] { return registerAndRefresh(); });
}

void AppState::keepGivenHandle() {
    if (!m_takenHandle)
        return;
    m_takenHandle.reset();
    emit takenHandleChanged();
}

void AppState::applySyncedFriends(const std::vector<SyncedFriend>& friends, Rebuild rebuild) {
    std::vector<Friend> converted;
    const QDateTime applied = now();
    for (const SyncedFriend& person : friends)
        converted.push_back({person.id, person.handle, person.inviteCode, person.avatarDataURL, person.status,
                             person.direction, applied});
    std::vector<Friend> arrived = newIncomingRequests(m_data.friends, converted);
    m_data.friends = std::move(converted);
    if (rebuild == Rebuild::now) {
        saveAndRefreshMenuTitle();
        rebuildLeaderboard();
    }
    if (!arrived.empty())
        emit incomingRequestsArrived(arrived);
}

bool AppState::isCurrentProfile(quint64 generation) const {
    return m_data.profile && m_profileGeneration == generation;
}

// Every await below may return to a state that was reset or given a new profile meanwhile:
// an answer for a profile that is gone is dropped, never applied to its successor.
QCoro::Task<> AppState::registerAndRefresh() {
    // Named tasks: GCC 12 mishandles temporaries inside a co_await expression.
    QCoro::Task<bool> registration = registerProfile();
    const bool registered = co_await registration;
    if (!registered || !m_inviteToSend)
        co_return;
    const QString code = *std::exchange(m_inviteToSend, std::nullopt);
    QCoro::Task<bool> request = sendFriendRequest(code);
    co_await request;
}

QCoro::Task<bool> AppState::registerProfile() {
    if (!m_data.profile)
        co_return false;
    // This computer alone: the board is the user's own, and nothing is offline.
    if (!hasServer()) {
        rebuildLeaderboard();
        setSyncStatus(QStringLiteral("Local only"));
        co_return false;
    }
    if (m_data.computerRemoved) {
        rebuildLeaderboard();
        setSyncStatus(computerRemovedStatus());
        co_return false;
    }
    // The key is in the keyring before the server hears of it.
    if (ensureComputerKey(Unlock::wait) == KeyReady::waiting) {
        m_registrationWaitsForKeyring = true;
        setSyncStatus(QStringLiteral("Waiting for the keyring to be unlocked: this computer's key for the server "
                                     "is kept there."));
        co_return false;
    }
    const UserProfile sent = *m_data.profile;
    const quint64 generation = m_profileGeneration;
    const QString backendURL = m_data.backendURL;
    // A picture changed here goes up; otherwise the server's stays, whichever computer set it.
    const bool keepPicture = !m_data.pictureUnsent;
    bool accepted = false;
    try {
        QCoro::Task<UserProfile> upserted =
            m_syncClient->upsertUser(sent, backendURL, keepPicture, thisComputer().name);
        const UserProfile backend = co_await upserted;
        if (!isCurrentProfile(generation))
            co_return false;
        accepted = true;
        // Never changed without a word: the user is told, with a way to pick another.
        if (backend.handle != sent.handle) {
            m_takenHandle = sent.handle;
            emit takenHandleChanged();
        }
        if (keepPicture) {
            m_data.profile = backend;
        } else {
            m_data.profile = mergeLocalProfile(*m_data.profile, backend);
            // Taken, unless it was changed again meanwhile.
            if (m_data.profile->avatarDataURL == sent.avatarDataURL)
                m_data.pictureUnsent = false;
        }
        const std::vector<SyncedFriend> friends = co_await m_syncClient->fetchFriends(backend, backendURL);
        if (!isCurrentProfile(generation))
            co_return accepted;
        if (friendsDiffer(friends)) // the same list again is no reason to write
            applySyncedFriends(friends, Rebuild::byCaller);
        co_await syncAggregates();
        if (!isCurrentProfile(generation))
            co_return accepted;
        QCoro::Task<std::optional<bool>> boards =
            fetchAndKeepBoards(backend, backendURL, [this, generation] { return isCurrentProfile(generation); });
        const std::optional<bool> kept = co_await boards;
        if (!kept)
            co_return accepted;
        rebuildLeaderboard();
        setSyncStatus(syncedStatus());
    } catch (const Error& error) {
        noteRemoval(error);
        if (!isCurrentProfile(generation))
            co_return accepted;
        setSyncStatus(QStringLiteral("Backend offline: ") + error.description());
        rebuildLeaderboard();
    }
    co_return accepted;
}

bool AppState::isFriendActionStatus(const QString& status) {
    for (const char* said : {"Friend request sent", "Friend accepted", "Friend declined", "Friend removed",
                             "Request cancelled", "Requests declined"})
        if (status == QLatin1String(said))
            return true;
    return false;
}

QCoro::Task<> AppState::refreshBoards() {
    if (!m_data.profile || m_boardsRunning || !actsOnServer())
        co_return;
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{m_boardsRunning = true};
    const UserProfile viewer = *m_data.profile;
    const quint64 generation = m_profileGeneration;
    const QString backendURL = m_data.backendURL;
    const auto stillCurrent = [&] { return isCurrentProfile(generation) && m_data.backendURL == backendURL; };
    try {
        const std::vector<SyncedFriend> friends = co_await m_syncClient->fetchFriends(viewer, backendURL);
        if (!stillCurrent())
            co_return;
        bool changed = false;
        if (friendsDiffer(friends)) {
            applySyncedFriends(friends, Rebuild::byCaller);
            changed = true;
        }
        QCoro::Task<std::optional<bool>> boards = fetchAndKeepBoards(viewer, backendURL, stillCurrent);
        const std::optional<bool> boardsChanged = co_await boards;
        if (!boardsChanged)
            co_return;
        changed = *boardsChanged || changed;
        // Nothing new: no rebuild, no save, no repaint; only figures shown with their age
        // need one, now that they are fresh.
        const bool aged = std::any_of(m_leaderboardRows.begin(), m_leaderboardRows.end(),
                                      [](const LeaderboardRow& row) { return row.asOf.has_value(); });
        if (changed || aged)
            rebuildLeaderboard();
        // The server is back: what waits to be uploaded goes now.
        if (m_syncStatus.startsWith(QStringLiteral("Backend offline")))
            requestRefresh();
        // What a friend action said is old news once the friend list moved on ("Friend request
        // sent" stayed for twenty minutes after the friend accepted).
        else if (changed && isFriendActionStatus(m_syncStatus))
            setSyncStatus(syncedStatus());
    } catch (const Error& error) {
        noteRemoval(error);
        if (stillCurrent()) {
            setSyncStatus(QStringLiteral("Backend offline: ") + error.description());
            rebuildLeaderboard();
        }
    }
}

QCoro::Task<std::optional<bool>> AppState::fetchAndKeepBoards(UserProfile viewer, QString backendURL,
                                                              std::function<bool()> stillCurrent) {
    std::vector<Timeframe> timeframes{m_selectedTimeframe};
    if (m_selectedTimeframe != Timeframe::today)
        timeframes.push_back(Timeframe::today);
    bool changed = false;
    for (const Timeframe timeframe : timeframes) {
        QCoro::Task<std::vector<LeaderboardRow>> fetch = m_syncClient->fetchLeaderboard(viewer, timeframe, backendURL);
        const std::vector<LeaderboardRow> rows = co_await fetch;
        if (!stillCurrent())
            co_return std::nullopt;
        changed = keepBoard(timeframe, rows, viewer, backendURL) || changed;
        changed = noteOtherComputers(timeframe, rows) || changed;
    }
    co_return changed;
}

bool AppState::noteOtherComputers(Timeframe timeframe, const std::vector<LeaderboardRow>& rows) {
    // The server's row of the user is every computer's sum; less what this one sent (when it
    // is known to be what the server holds), it is the profile's other computers' share.
    if (!m_uploaded || m_uploaded->backendURL != m_data.backendURL || !m_data.profile ||
        m_uploaded->profile.id != m_data.profile->id)
        return false;
    const auto own =
        std::find_if(rows.begin(), rows.end(), [](const LeaderboardRow& row) { return row.isCurrentUser; });
    if (own == rows.end())
        return false;
    AppTokenMap others;
    for (const auto& [app, tokens] : own->breakdown) {
        qint64 sent = 0;
        for (const TokenAggregate& aggregate : m_uploaded->aggregates)
            if (aggregate.app == app && aggregate.timeframe == timeframe)
                sent = aggregate.tokens;
        if (tokens > sent)
            others[app] = tokens - sent;
    }
    std::pair<QDateTime, AppTokenMap> share{start(timeframe), std::move(others)};
    std::pair<QDateTime, AppTokenMap>& kept = m_otherComputers[timeframe];
    if (kept == share)
        return false;
    kept = std::move(share);
    return true;
}

bool AppState::friendsDiffer(const std::vector<SyncedFriend>& friends) const {
    if (friends.size() != m_data.friends.size())
        return true;
    for (size_t i = 0; i < friends.size(); ++i) {
        const SyncedFriend& a = friends[i];
        const Friend& b = m_data.friends[i];
        if (a.id != b.id || a.handle != b.handle || a.inviteCode != b.inviteCode ||
            a.avatarDataURL != b.avatarDataURL || a.status != b.status || a.direction != b.direction)
            return true;
    }
    return false;
}

QCoro::Task<bool> AppState::sendFriendRequest(QString handleOrInviteCode) {
    if (!m_data.profile)
        co_return false;
    if (!hasServer()) {
        setSyncStatus(friendsNeedAServer());
        co_return false;
    }
    if (m_data.computerRemoved) {
        setSyncStatus(computerRemovedStatus());
        co_return false;
    }
    const UserProfile sender = *m_data.profile;
    const quint64 generation = m_profileGeneration;
    QString sent = handleOrInviteCode.trimmed();
    // An invite link pasted where a handle or code goes: its code, if it is for this server.
    if (const auto link = JoinLink::parse(sent)) {
        if (!JoinLink::sameServer(link->server, m_data.backendURL)) {
            setSyncStatus(
                QStringLiteral("This invitation is for another server, %1: open the link itself to join there.")
                    .arg(link->host()));
            co_return false;
        }
        sent = link->code;
    }
    try {
        const std::vector<SyncedFriend> friends =
            co_await m_syncClient->sendFriendRequest(sender, sent, m_data.backendURL);
        if (!isCurrentProfile(generation))
            co_return false;
        applySyncedFriends(friends);
        setSyncStatus(QStringLiteral("Friend request sent"));
        co_return true;
    } catch (const Error& error) {
        noteRemoval(error);
        if (isCurrentProfile(generation))
            setSyncStatus(error.description());
    }
    co_return false;
}

QCoro::Task<> AppState::respondToRequest(Friend person, FriendRequestStatus status) {
    if (!m_data.profile || !actsOnServer())
        co_return;
    const UserProfile responder = *m_data.profile;
    const quint64 generation = m_profileGeneration;
    try {
        const std::vector<SyncedFriend> friends =
            co_await m_syncClient->respondToRequest(responder, person.id, status, m_data.backendURL);
        if (!isCurrentProfile(generation))
            co_return;
        applySyncedFriends(friends);
        setSyncStatus(status == FriendRequestStatus::accepted ? QStringLiteral("Friend accepted")
                                                              : QStringLiteral("Friend declined"));
    } catch (const Error& error) {
        noteRemoval(error);
        if (isCurrentProfile(generation))
            setSyncStatus(error.description());
        co_return;
    }
    co_await registerAndRefresh();
}

QCoro::Task<> AppState::removeFriend(Friend person) {
    if (!m_data.profile || !actsOnServer())
        co_return;
    const UserProfile user = *m_data.profile;
    const quint64 generation = m_profileGeneration;
    try {
        const std::vector<SyncedFriend> friends =
            co_await m_syncClient->removeFriend(user, person.id, m_data.backendURL);
        if (!isCurrentProfile(generation))
            co_return;
        applySyncedFriends(friends);
        setSyncStatus(person.status == FriendRequestStatus::accepted ? QStringLiteral("Friend removed")
                                                                     : QStringLiteral("Request cancelled"));
    } catch (const Error& error) {
        noteRemoval(error);
        if (isCurrentProfile(generation))
            setSyncStatus(error.description());
    }
}

QCoro::Task<> AppState::declineAllRequests() {
    if (!m_data.profile || !actsOnServer())
        co_return;
    const UserProfile user = *m_data.profile;
    const quint64 generation = m_profileGeneration;
    try {
        const std::vector<SyncedFriend> friends = co_await m_syncClient->declineAllRequests(user, m_data.backendURL);
        if (!isCurrentProfile(generation))
            co_return;
        applySyncedFriends(friends);
        setSyncStatus(QStringLiteral("Requests declined"));
    } catch (const Error& error) {
        noteRemoval(error);
        if (isCurrentProfile(generation))
            setSyncStatus(error.description());
    }
}

} // namespace burnboard
