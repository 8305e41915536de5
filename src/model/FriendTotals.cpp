#include "FriendTotals.h"

#include "JsonFields.h"

#include <QJsonArray>

#include <algorithm>

namespace burnboard {

const KeptBoard* FriendTotals::board(Timeframe timeframe) const {
    const auto it = std::find_if(boards.begin(), boards.end(),
                                 [timeframe](const KeptBoard& board) { return board.timeframe == timeframe; });
    return it == boards.end() ? nullptr : &*it;
}

void FriendTotals::put(KeptBoard board) {
    const auto it = std::find_if(boards.begin(), boards.end(),
                                 [&](const KeptBoard& kept) { return kept.timeframe == board.timeframe; });
    if (it != boards.end())
        *it = std::move(board);
    else
        boards.push_back(std::move(board));
}

KeptBoard keptBoard(Timeframe timeframe, const QDateTime& periodStart, const QDateTime& fetchedAt,
                    const std::vector<LeaderboardRow>& rows) {
    KeptBoard board{timeframe, periodStart, fetchedAt, {}};
    for (const LeaderboardRow& row : rows)
        if (!row.isCurrentUser)
            board.friends.push_back({row.id, row.totalTokens, row.breakdown});
    return board;
}

QJsonObject toJson(const FriendTotals& totals) {
    QJsonArray boards;
    for (const KeptBoard& board : totals.boards) {
        QJsonArray friends;
        for (const FriendTotal& person : board.friends)
            friends.append(QJsonObject{{QStringLiteral("breakdown"), flatBreakdownJson(person.breakdown)},
                                       {QStringLiteral("id"), json::uuidText(person.id)},
                                       {QStringLiteral("totalTokens"), person.totalTokens}});
        boards.append(QJsonObject{{QStringLiteral("fetchedAt"), json::dateText(board.fetchedAt)},
                                  {QStringLiteral("friends"), friends},
                                  {QStringLiteral("periodStart"), json::dateText(board.periodStart)},
                                  {QStringLiteral("timeframe"), rawValue(board.timeframe)}});
    }
    return QJsonObject{{QStringLiteral("backendURL"), totals.backendURL},
                       {QStringLiteral("boards"), boards},
                       {QStringLiteral("userId"), json::uuidText(totals.userId)}};
}

FriendTotals friendTotalsFromJson(const QJsonValue& value) {
    const QJsonObject o = json::object(value, QStringLiteral("friendTotals"));
    FriendTotals totals;
    totals.backendURL = json::string(json::required(o, QStringLiteral("backendURL")), QStringLiteral("backendURL"));
    totals.userId = json::uuid(json::required(o, QStringLiteral("userId")), QStringLiteral("userId"));
    for (const QJsonValue& item : json::array(json::required(o, QStringLiteral("boards")), QStringLiteral("boards"))) {
        const QJsonObject b = json::object(item, QStringLiteral("board"));
        KeptBoard board;
        board.timeframe = timeframeFromJson(json::required(b, QStringLiteral("timeframe")));
        board.periodStart = json::date(json::required(b, QStringLiteral("periodStart")), QStringLiteral("periodStart"));
        board.fetchedAt = json::date(json::required(b, QStringLiteral("fetchedAt")), QStringLiteral("fetchedAt"));
        for (const QJsonValue& f :
             json::array(json::required(b, QStringLiteral("friends")), QStringLiteral("friends"))) {
            const QJsonObject p = json::object(f, QStringLiteral("friend"));
            board.friends.push_back(
                {json::uuid(json::required(p, QStringLiteral("id")), QStringLiteral("id")),
                 json::int64(json::required(p, QStringLiteral("totalTokens")), QStringLiteral("totalTokens")),
                 flatBreakdownFromJson(json::required(p, QStringLiteral("breakdown")))});
        }
        totals.put(std::move(board));
    }
    return totals;
}

} // namespace burnboard
