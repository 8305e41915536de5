#include "WireRecords.h"

#include "model/DecodingError.h"
#include "model/JsonFields.h"

#include <QJsonDocument>
#include <QRandomGenerator>

namespace burnboard::wire {

namespace {

int digits(QStringView text, qsizetype at, qsizetype count) {
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

std::optional<QDateTime> dateFromText(QStringView text) {
    if (text.size() < 20 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' ||
        text[16] != u':')
        return std::nullopt;
    const QDate date(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2));
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (!date.isValid() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        digits(text, 0, 4) < 0)
        return std::nullopt;
    qsizetype at = 19;
    int msecs = 0;
    if (text[at] == u'.') {
        const qsizetype start = ++at;
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9')
            ++at;
        if (at == start)
            return std::nullopt;
        const QString fraction = (text.mid(start, at - start).toString() + QStringLiteral("00")).left(3);
        msecs = fraction.toInt();
    }
    const QStringView zone = text.mid(at);
    int offsetSeconds = 0;
    if (zone == u"Z") {
        offsetSeconds = 0;
    } else if (zone.size() == 6 && (zone[0] == u'+' || zone[0] == u'-') && zone[3] == u':') {
        const int h = digits(zone, 1, 2), m = digits(zone, 4, 2);
        if (h < 0 || m < 0 || h > 23 || m > 59)
            return std::nullopt;
        offsetSeconds = (h * 3600 + m * 60) * (zone[0] == u'-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    QDateTime result(date, QTime(hour, minute, second, msecs), Qt::UTC);
    return result.addSecs(-offsetSeconds);
}

QDateTime readDate(const QJsonValue& value) {
    const QString text = json::string(value, QStringLiteral("date"));
    if (auto date = dateFromText(text))
        return *date;
    throw DecodingError(QStringLiteral("Invalid ISO-8601 date: ") + text);
}

std::optional<QJsonValue> parseValue(const QByteArray& bytes, QString* error) {
    // Qt reads only objects and arrays at the top level: wrap the text in an array and
    // accept it when that array holds exactly one value.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson("[" + bytes + "]", &parseError);
    if (parseError.error != QJsonParseError::NoError || document.array().size() != 1) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError
                         ? parseError.errorString()
                         : QStringLiteral("The response is not one JSON value");
        return std::nullopt;
    }
    return document.array().first();
}

} // namespace burnboard::wire

QString burnboard::ComputerKey::make() {
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 8);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

namespace burnboard::wire {

QJsonObject upsertUserRequest(const UserProfile& profile, bool keepPicture, const std::optional<ComputerKey>& key,
                              const QString& deviceName) {
    QJsonObject o{{QStringLiteral("userId"), json::uuidText(profile.id)},
                  {QStringLiteral("handle"), profile.handle},
                  {QStringLiteral("inviteCode"), profile.inviteCode}};
    // Taken by the server for a new profile, and for a profile from before keys.
    if (key) {
        o.insert(QStringLiteral("computerKey"), key->key);
        o.insert(QStringLiteral("deviceId"), json::uuidText(key->device));
        o.insert(QStringLiteral("deviceName"), deviceName);
    }
    if (profile.avatarDataURL)
        o.insert(QStringLiteral("avatarDataURL"), *profile.avatarDataURL);
    if (keepPicture)
        o.insert(QStringLiteral("keepAvatar"), true);
    return o;
}

QJsonObject friendRequest(const UserProfile& profile, const QString& handleOrInviteCode) {
    return {{QStringLiteral("fromUserId"), json::uuidText(profile.id)},
            {QStringLiteral("handleOrInviteCode"), handleOrInviteCode}};
}

QJsonObject respondRequest(const UserProfile& profile, const QUuid& friendId, FriendRequestStatus status) {
    return {{QStringLiteral("userId"), json::uuidText(profile.id)},
            {QStringLiteral("friendId"), json::uuidText(friendId)},
            {QStringLiteral("status"), rawValue(status)}};
}

QJsonObject removeRequest(const UserProfile& profile, const QUuid& friendId) {
    return {{QStringLiteral("userId"), json::uuidText(profile.id)},
            {QStringLiteral("friendId"), json::uuidText(friendId)}};
}

QJsonObject declineAllRequest(const UserProfile& profile) {
    return {{QStringLiteral("userId"), json::uuidText(profile.id)}};
}

QJsonObject aggregateDTO(const TokenAggregate& aggregate) {
    return {{QStringLiteral("app"), rawValue(aggregate.app)},
            {QStringLiteral("timeframe"), rawValue(aggregate.timeframe)},
            {QStringLiteral("periodStart"), json::dateText(aggregate.periodStart)},
            {QStringLiteral("tokens"), aggregate.tokens}};
}

QJsonObject uploadRequest(const UserProfile& profile, const std::vector<TokenAggregate>& aggregates,
                          const std::optional<ThisComputer>& computer) {
    QJsonArray list;
    for (const TokenAggregate& aggregate : aggregates)
        list.append(aggregateDTO(aggregate));
    QJsonObject request{{QStringLiteral("userId"), json::uuidText(profile.id)},
                        {QStringLiteral("handle"), profile.handle},
                        {QStringLiteral("aggregates"), list}};
    if (computer) {
        request.insert(QStringLiteral("deviceId"), json::uuidText(computer->id));
        request.insert(QStringLiteral("deviceName"), computer->name);
    }
    return request;
}

std::vector<ProfileComputer> profileComputers(const QJsonValue& value) {
    std::vector<ProfileComputer> computers;
    for (const QJsonValue& item : json::array(value, QStringLiteral("computers"))) {
        const QJsonObject o = json::object(item, QStringLiteral("computer"));
        computers.push_back({json::uuid(json::required(o, QStringLiteral("deviceId")), QStringLiteral("deviceId")),
                             json::string(json::required(o, QStringLiteral("name")), QStringLiteral("name")),
                             readDate(json::required(o, QStringLiteral("lastUploadAt")))});
    }
    return computers;
}

TransferCode transferCode(const QJsonValue& value) {
    const QJsonObject o = json::object(value, QStringLiteral("code"));
    return {json::string(json::required(o, QStringLiteral("code")), QStringLiteral("code")),
            readDate(json::required(o, QStringLiteral("expiresAt")))};
}

UserProfile userProfile(const QJsonValue& value) { return userProfileFromJson(value, readDate); }

std::vector<SyncedFriend> syncedFriends(const QJsonValue& value) {
    std::vector<SyncedFriend> friends;
    for (const QJsonValue& item : json::array(value, QStringLiteral("friends"))) {
        const Friend person = friendMembersFromJson(json::object(item, QStringLiteral("friend")));
        friends.push_back(
            {person.id, person.handle, person.inviteCode, person.avatarDataURL, person.status, person.direction});
    }
    return friends;
}

std::vector<LeaderboardRow> leaderboardRows(const QJsonValue& value) {
    // The backend sends the breakdown as an object; keys that name no assistant are dropped.
    const auto objectBreakdown = [](const QJsonValue& member) {
        AppTokenMap map;
        const QJsonObject breakdown = json::object(member, QStringLiteral("breakdown"));
        for (auto it = breakdown.begin(); it != breakdown.end(); ++it) {
            if (auto app = codingAppFromRawValue(it.key()))
                map[*app] = json::int64(it.value(), QStringLiteral("breakdown"));
        }
        return map;
    };
    std::vector<LeaderboardRow> rows;
    for (const QJsonValue& item : json::array(value, QStringLiteral("leaderboard")))
        rows.push_back(leaderboardRowFromJson(item, objectBreakdown));
    return rows;
}

QJsonObject toJson(const SyncedFriend& person) {
    QJsonObject o{{QStringLiteral("id"), json::uuidText(person.id)},
                  {QStringLiteral("handle"), person.handle},
                  {QStringLiteral("status"), rawValue(person.status)},
                  {QStringLiteral("direction"), rawValue(person.direction)}};
    if (person.inviteCode)
        o.insert(QStringLiteral("inviteCode"), *person.inviteCode);
    if (person.avatarDataURL)
        o.insert(QStringLiteral("avatarDataURL"), *person.avatarDataURL);
    return o;
}

} // namespace burnboard::wire
