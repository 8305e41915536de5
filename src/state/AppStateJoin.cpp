// Invitations: joining a friend's board from an invite link.
#include "AppState.h"

namespace burnboard {

QCoro::Task<> AppState::openJoinLink(JoinLink link) {
    m_pendingJoin = PendingJoin{link, std::nullopt, {}};
    emit pendingJoinChanged();
    QString inviter;
    QString problem;
    try {
        QCoro::Task<QString> lookup = m_syncClient->inviterHandle(link.code, link.server);
        inviter = co_await lookup;
    } catch (const SyncError& error) {
        // A server that answers with a refusal (an unknown code): the link is of no use.
        // Anything else (offline, timed out) may pass; joining tries when the profile is made.
        if (error.kind() == SyncError::Kind::server)
            problem = error.description();
    } catch (const Error&) {
    }
    // Meanwhile another link may have replaced this one, or a profile used it.
    if (!m_pendingJoin || !(m_pendingJoin->link == link))
        co_return;
    if (!inviter.isEmpty())
        m_pendingJoin->inviter = inviter;
    m_pendingJoin->problem = problem;
    emit pendingJoinChanged();
}

void AppState::clearPendingJoin() {
    if (!m_pendingJoin)
        return;
    m_pendingJoin.reset();
    emit pendingJoinChanged();
}

QCoro::Task<> AppState::registerAndRequest(QString inviteCode) {
    // Named tasks: GCC 12 mishandles temporaries inside a co_await expression.
    QCoro::Task<bool> registration = registerProfile();
    const bool registered = co_await registration;
    if (!registered)
        co_return;
    QCoro::Task<> request = sendFriendRequest(inviteCode);
    co_await request;
}

QCoro::Task<> AppState::joinFriend(JoinLink link) {
    if (!m_data.profile)
        co_return;
    if (!JoinLink::sameServer(link.server, m_data.backendURL)) {
        setBackendURL(link.server);
        QCoro::Task<> joined = registerAndRequest(link.code);
        co_await joined;
        co_return;
    }
    QCoro::Task<> request = sendFriendRequest(link.code);
    co_await request;
}

} // namespace burnboard
