#pragma once

#include "model/LeaderboardRow.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

// The texts of a leaderboard row.
namespace burnboard::LeaderboardText {

// The handle as it is when it holds a space (a full name), otherwise "@" + handle.
QString displayName(const QString& handle);
// "Claude 1.2K / Codex 350": the assistants with tokens, largest first, at most `shown` of
// them and the rest as "+2 more 1.5K"; "No usage yet" with nothing at all. An assistant and its figure never break
// apart.
QString appSummary(const AppTokenMap& breakdown, int shown = 3);
// "#3", or "-" without a rank.
QString rankText(const std::optional<qint64>& rank);

// "as of 14:05" for a figure from today in `zone`, "as of 14 Dec, 14:05" for an older one.
QString asOfText(const QDateTime& asOf, const QDateTime& now, const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace burnboard::LeaderboardText
