#pragma once

#include "model/Friend.h"
#include "model/JoinLink.h"

#include <QString>

#include <optional>
#include <vector>

namespace burnboard {

// What the app says before it acts on an invite link while a profile exists.
struct JoinPrompt {
    QString text;
    QString detail;
    QString accept; // empty: nothing to do, only "OK"
};

// A request on this server to someone who is already a friend (by the link's code or the
// inviter's handle) has nothing left to do.
JoinStep joinStepWithFriends(JoinStep step, const JoinLink& link, const std::optional<QString>& inviter,
                             const std::vector<Friend>& acceptedFriends);

JoinPrompt joinPrompt(JoinStep step, const JoinLink& link, const std::optional<QString>& inviter,
                      const QString& currentBackendURL);

} // namespace burnboard
