#pragma once

#include "LeaderboardRow.h"
#include "Timeframe.h"

#include <QDateTime>
#include <QJsonObject>
#include <QUuid>

#include <optional>
#include <vector>

namespace burnboard {

// One friend's figures on a board the server gave.
struct FriendTotal {
    QUuid id;
    qint64 totalTokens = 0;
    AppTokenMap breakdown;

    bool operator==(const FriendTotal&) const = default;
};

// The last board the server gave for one timeframe.
struct KeptBoard {
    Timeframe timeframe = Timeframe::today;
    // The local start of the period it was fetched in: a board of an earlier period says
    // nothing about this one.
    QDateTime periodStart;
    QDateTime fetchedAt;
    std::vector<FriendTotal> friends;

    bool operator==(const KeptBoard&) const = default;
};

// Friends' last totals, kept so that nobody drops to 0 while the server is away or a request
// is on its way. They belong to one profile on one server.
struct FriendTotals {
    QString backendURL;
    QUuid userId;
    std::vector<KeptBoard> boards; // at most one per timeframe

    const KeptBoard* board(Timeframe timeframe) const;
    void put(KeptBoard board);

    bool operator==(const FriendTotals&) const = default;
};

// The friends' rows of a board as kept: the viewer's own row is not kept.
KeptBoard keptBoard(Timeframe timeframe, const QDateTime& periodStart, const QDateTime& fetchedAt,
                    const std::vector<LeaderboardRow>& rows);

QJsonObject toJson(const FriendTotals& totals);
FriendTotals friendTotalsFromJson(const QJsonValue& value); // throws DecodingError

} // namespace burnboard
