#include "LeaderboardRow.h"

#include "DecodingError.h"
#include "JsonFields.h"

#include <QJsonArray>

namespace burnboard {

QJsonArray flatBreakdownJson(const AppTokenMap& breakdown) {
    QJsonArray array;
    for (const auto& [app, tokens] : breakdown) {
        array.append(rawValue(app));
        array.append(tokens);
    }
    return array;
}

AppTokenMap flatBreakdownFromJson(const QJsonValue& value) {
    const QJsonArray breakdown = json::array(value, QStringLiteral("breakdown"));
    if (breakdown.size() % 2 != 0)
        throw DecodingError(QStringLiteral("Expected key and value pairs in \"breakdown\""));
    AppTokenMap map;
    for (qsizetype i = 0; i < breakdown.size(); i += 2)
        map[codingAppFromJson(breakdown[i])] = json::int64(breakdown[i + 1], QStringLiteral("breakdown"));
    return map;
}

QJsonObject toJson(const LeaderboardRow& row) {
    QJsonObject o{
        {QStringLiteral("id"), json::uuidText(row.id)},
        {QStringLiteral("handle"), row.handle},
        {QStringLiteral("totalTokens"), row.totalTokens},
        {QStringLiteral("breakdown"), flatBreakdownJson(row.breakdown)},
        {QStringLiteral("isCurrentUser"), row.isCurrentUser},
        {QStringLiteral("rank"), row.rank},
    };
    if (row.avatarDataURL)
        o.insert(QStringLiteral("avatarDataURL"), *row.avatarDataURL);
    return o;
}

LeaderboardRow leaderboardRowFromJson(const QJsonValue& value, const BreakdownReader& readBreakdown) {
    const QJsonObject o = json::object(value, QStringLiteral("row"));
    LeaderboardRow row;
    row.id = json::uuid(json::required(o, QStringLiteral("id")), QStringLiteral("id"));
    row.handle = json::string(json::required(o, QStringLiteral("handle")), QStringLiteral("handle"));
    if (auto avatar = json::optional(o, QStringLiteral("avatarDataURL")))
        row.avatarDataURL = json::string(*avatar, QStringLiteral("avatarDataURL"));
    row.totalTokens = json::int64(json::required(o, QStringLiteral("totalTokens")), QStringLiteral("totalTokens"));
    const QJsonValue breakdown = json::required(o, QStringLiteral("breakdown"));
    row.breakdown = readBreakdown ? readBreakdown(breakdown) : flatBreakdownFromJson(breakdown);
    row.isCurrentUser =
        json::boolean(json::required(o, QStringLiteral("isCurrentUser")), QStringLiteral("isCurrentUser"));
    row.rank = json::int64(json::required(o, QStringLiteral("rank")), QStringLiteral("rank"));
    return row;
}

} // namespace burnboard
