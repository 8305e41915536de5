#include "JoinPrompt.h"

#include <QCoreApplication>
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
    //: Stands for the inviter in the questions about joining when their handle is not known
    const QString who =
        inviter ? QStringLiteral("@") + *inviter : QCoreApplication::translate("JoinPrompt", "the friend who sent it");
    const QString host = link.host();
    switch (step) {
    case JoinStep::ownLink:
        return {
            QCoreApplication::translate("JoinPrompt", "This is your own invite link."),
            QCoreApplication::translate("JoinPrompt", "Send it to friends: it opens your board in their Burnboard."),
            {}};
    case JoinStep::alreadyFriends:
        return {QCoreApplication::translate("JoinPrompt", "You and %1 are already friends.").arg(who), {}, {}};
    case JoinStep::askToRequest:
        return {QCoreApplication::translate("JoinPrompt", "Send %1 a friend request?").arg(who),
                QCoreApplication::translate("JoinPrompt", "%1 invited you on %2, the server you already use.")
                    .arg(who, host),
                QCoreApplication::translate("JoinPrompt", "Send Request")};
    case JoinStep::askToSwitch: {
        if (currentBackendURL.isEmpty())
            return {QCoreApplication::translate("JoinPrompt", "Join %1 on %2?").arg(who, host),
                    QCoreApplication::translate("JoinPrompt",
                                                "Your board moves to %1: %2 gets a friend request, and your totals "
                                                "count there from now on.")
                        .arg(host, who),
                    //: Button: joins the friend's board
                    QCoreApplication::translate("JoinPrompt", "Join")};
        const QString current = JoinLink{currentBackendURL, {}}.host();
        //: Stands for the server in use in "Your leaderboard moves from %1…" when its host name is not known
        const QString from =
            current.isEmpty() ? QCoreApplication::translate("JoinPrompt", "the server you use now") : current;
        return {QCoreApplication::translate("JoinPrompt", "Join %1 on %2?").arg(who, host),
                QCoreApplication::translate("JoinPrompt",
                                            "Your leaderboard moves from %1 to %2 and %3 gets a friend request. "
                                            "Friends on %1 no longer show.")
                    .arg(from, host, who),
                QCoreApplication::translate("JoinPrompt", "Join")};
    }
    case JoinStep::onboard: break;
    }
    return {QCoreApplication::translate("JoinPrompt", "Joining %1 on %2").arg(who, host), {}, {}};
}

} // namespace burnboard
