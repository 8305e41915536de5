#include "JoinPrompt.h"

#include <QUrl>

namespace burnboard {

JoinStep joinStepWithFriends(JoinStep step, const JoinLink& link, const std::optional<QString>& inviter,
                             const std::vector<Friend>& acceptedFriends) {
    if (step != JoinStep::askToRequest)
        return step;
    for (const Friend& person : acceptedFriends) {
        const bool sameCode = person.inviteCode && person.inviteCode->compare(link.code, Qt::CaseInsensitive) == 0;
        const bool sameHandle = inviter && person.handle.compare(*inviter, Qt::CaseInsensitive) == 0;
        if (sameCode || sameHandle)
            return JoinStep::alreadyFriends;
    }
    return step;
}

JoinPrompt joinPrompt(JoinStep step, const JoinLink& link, const std::optional<QString>& inviter,
                      const QString& currentBackendURL) {
    const QString who = inviter ? QStringLiteral("@") + *inviter : QStringLiteral("the friend who sent it");
    const QString host = link.host();
    switch (step) {
    case JoinStep::ownLink:
        return {QStringLiteral("This is your own invite link."),
                QStringLiteral("Send it to friends: it opens your board in their Burnboard."),
                {}};
    case JoinStep::alreadyFriends: return {QStringLiteral("You and %1 are already friends.").arg(who), {}, {}};
    case JoinStep::askToRequest:
        return {QStringLiteral("Send %1 a friend request?").arg(who),
                QStringLiteral("%1 invited you on %2, the server you already use.").arg(who, host),
                QStringLiteral("Send Request")};
    case JoinStep::askToSwitch: {
        if (currentBackendURL.isEmpty())
            return {QStringLiteral("Join %1 on %2?").arg(who, host),
                    QStringLiteral("Your board moves to %1: %2 gets a friend request, and your totals count there "
                                   "from now on.")
                        .arg(host, who),
                    QStringLiteral("Join")};
        const QString current = JoinLink{currentBackendURL, {}}.host();
        const QString from = current.isEmpty() ? QStringLiteral("the server you use now") : current;
        return {QStringLiteral("Join %1 on %2?").arg(who, host),
                QStringLiteral("Your leaderboard moves from %1 to %2 and %3 gets a friend request. "
                               "Friends on %1 no longer show.")
                    .arg(from, host, who),
                QStringLiteral("Join")};
    }
    case JoinStep::onboard: break;
    }
    return {QStringLiteral("Joining %1 on %2").arg(who, host), {}, {}};
}

} // namespace burnboard
