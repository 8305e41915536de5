// Invitations: joining a friend's board from an invite link.
#include "AppState.h"

namespace burnboard {

QCoro::Task<> AppState::openJoinLink(JoinLink link) {
    m_pendingJoin = PendingJoin{link, std::nullopt, {}, {}, false};
    emit pendingJoinChanged();
    QString inviter;
    QString problem;
    QString unanswered;
    try {
        QCoro::Task<QString> lookup = m_syncClient->inviterHandle(link.code, link.server);
        inviter = co_await lookup;
    } catch (const SyncError& error) {
        // "Not found" says the link is of no use, in words of our own. Anything else (a host
        // that does not exist, a restart, an overload) says nothing about the link, but a
        // server that never answered is no server to move to without the user's word.
        if (error.kind() == SyncError::Kind::server && error.httpStatus() == 404)
            problem = QStringLiteral("No user has that invite code.");
        else
            unanswered = error.description();
    } catch (const Error& error) {
        unanswered = error.description();
    }
    // Meanwhile another link may have replaced this one, or a profile used it.
    if (!m_pendingJoin || !(m_pendingJoin->link == link))
        co_return;
    if (!inviter.isEmpty())
        m_pendingJoin->inviter = inviter;
    m_pendingJoin->problem = problem;
    m_pendingJoin->unanswered = unanswered;
    emit pendingJoinChanged();
}

void AppState::confirmPendingJoin() {
    if (!m_pendingJoin || m_pendingJoin->confirmed)
        return;
    m_pendingJoin->confirmed = true;
    emit pendingJoinChanged();
}

void AppState::clearPendingJoin() {
    if (!m_pendingJoin)
        return;
    m_pendingJoin.reset();
    emit pendingJoinChanged();
}

QCoro::Task<> AppState::registerAndRequest(QString inviteCode) {
    // Sent after the next registration that succeeds, this one or a later refresh's.
    m_inviteToSend = inviteCode;
    QCoro::Task<> registration = registerAndRefresh();
    co_await registration;
}

QCoro::Task<> AppState::joinFriend(JoinLink link, JoinStep agreed) {
    if (!m_data.profile)
        co_return;
    if (!JoinLink::sameServer(link.server, m_data.backendURL)) {
        // The server changed since the user agreed to a request on the same one.
        if (agreed != JoinStep::askToSwitch) {
            setSyncStatus(QStringLiteral("The leaderboard server changed; open the invite link again."));
            co_return;
        }
        setBackendURL(link.server);
        QCoro::Task<> joined = registerAndRequest(link.code);
        co_await joined;
        co_return;
    }
    QCoro::Task<bool> request = sendFriendRequest(link.code);
    co_await request;
}

} // namespace burnboard
