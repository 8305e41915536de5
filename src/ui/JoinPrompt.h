#pragma once

#include "model/JoinLink.h"

#include <QString>

#include <optional>

namespace burnboard {

// What the app says before it acts on an invite link while a profile exists.
struct JoinPrompt {
    QString text;
    QString detail;
    QString accept; // empty: nothing to do, only "OK"
};

JoinPrompt joinPrompt(JoinStep step, const JoinLink& link, const std::optional<QString>& inviter,
                      const QString& currentBackendURL);

} // namespace burnboard
