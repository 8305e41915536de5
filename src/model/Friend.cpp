#include "Friend.h"

#include "DecodingError.h"
#include "JsonFields.h"

namespace burnboard {

QString rawValue(FriendRequestStatus status) {
    switch (status) {
    case FriendRequestStatus::pending: return QStringLiteral("pending");
    case FriendRequestStatus::accepted: return QStringLiteral("accepted");
    case FriendRequestStatus::declined: return QStringLiteral("declined");
    }
    Q_UNREACHABLE();
}

QString rawValue(FriendRequestDirection direction) {
    return direction == FriendRequestDirection::inbound ? QStringLiteral("inbound") : QStringLiteral("outbound");
}

std::optional<FriendRequestStatus> friendRequestStatusFromRawValue(QStringView text) {
    for (auto status : {FriendRequestStatus::pending, FriendRequestStatus::accepted, FriendRequestStatus::declined}) {
        if (text == rawValue(status))
            return status;
    }
    return std::nullopt;
}

std::optional<FriendRequestDirection> friendRequestDirectionFromRawValue(QStringView text) {
    for (auto direction : {FriendRequestDirection::inbound, FriendRequestDirection::outbound}) {
        if (text == rawValue(direction))
            return direction;
    }
    return std::nullopt;
}

FriendRequestStatus friendRequestStatusFromJson(const QJsonValue& value) {
    const QString text = json::string(value, QStringLiteral("status"));
    if (auto status = friendRequestStatusFromRawValue(text))
        return *status;
    throw DecodingError(QStringLiteral("Unknown friend request status: ") + text);
}

FriendRequestDirection friendRequestDirectionFromJson(const QJsonValue& value) {
    const QString text = json::string(value, QStringLiteral("direction"));
    if (auto direction = friendRequestDirectionFromRawValue(text))
        return *direction;
    throw DecodingError(QStringLiteral("Unknown friend request direction: ") + text);
}

QJsonObject toJson(const Friend& person) {
    QJsonObject o{
        {QStringLiteral("id"), json::uuidText(person.id)},
        {QStringLiteral("handle"), person.handle},
        {QStringLiteral("status"), rawValue(person.status)},
        {QStringLiteral("direction"), rawValue(person.direction)},
        {QStringLiteral("createdAt"), json::dateText(person.createdAt)},
    };
    if (person.inviteCode)
        o.insert(QStringLiteral("inviteCode"), *person.inviteCode);
    if (person.avatarDataURL)
        o.insert(QStringLiteral("avatarDataURL"), *person.avatarDataURL);
    return o;
}

Friend friendMembersFromJson(const QJsonObject& o) {
    Friend person;
    person.id = json::uuid(json::required(o, QStringLiteral("id")), QStringLiteral("id"));
    person.handle = json::string(json::required(o, QStringLiteral("handle")), QStringLiteral("handle"));
    if (auto code = json::optional(o, QStringLiteral("inviteCode")))
        person.inviteCode = json::string(*code, QStringLiteral("inviteCode"));
    if (auto avatar = json::optional(o, QStringLiteral("avatarDataURL")))
        person.avatarDataURL = json::string(*avatar, QStringLiteral("avatarDataURL"));
    person.status = friendRequestStatusFromJson(json::required(o, QStringLiteral("status")));
    person.direction = friendRequestDirectionFromJson(json::required(o, QStringLiteral("direction")));
    return person;
}

Friend friendFromJson(const QJsonValue& value) {
    const QJsonObject o = json::object(value, QStringLiteral("friend"));
    Friend person = friendMembersFromJson(o);
    person.createdAt = json::date(json::required(o, QStringLiteral("createdAt")), QStringLiteral("createdAt"));
    return person;
}

} // namespace burnboard
