#pragma once

#include "model/LeaderboardRow.h"
#include "model/Timeframe.h"
#include "model/TokenUsageEvent.h"
#include "model/UserProfile.h"

#include <functional>
#include <vector>

// Sample usage and a sample leaderboard, clearly marked, for demo mode.
namespace burnboard::DemoDataProvider {

inline const QString sourceDescription = QStringLiteral("Demo Mode");

// The user's sample events for a timeframe (one per assistant with demo figures), those at or after `since`.
std::vector<TokenUsageEvent> events(const UserProfile& profile, const QDateTime& since, Timeframe timeframe,
                                    const QDateTime& now, const Calendar& calendar = Calendar::current());
// The user against three made-up people, ranked.
std::vector<LeaderboardRow> leaderboard(const UserProfile& profile, Timeframe timeframe,
                                        const AppTokenMap& currentBreakdown);

// One of the three made-up people (`person` 0 to 2), with the figures the assistants' descriptions give them.
LeaderboardRow demoRow(const QString& handle, size_t person, qint64 multiplier, std::optional<QString> avatarDataURL);
QUuid stableID(const QString& handle);
std::optional<QString> wynnAvatarDataURL();
qint64 seed(const QString& handle);
qint64 multiplier(Timeframe timeframe);
// Ranks rows by total, largest first, keeping the order of equal totals.
void rank(std::vector<LeaderboardRow>& rows);

} // namespace burnboard::DemoDataProvider
