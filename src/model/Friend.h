#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QUuid>

#include <optional>

namespace burnboard {

enum class FriendRequestStatus { pending, accepted, declined };
enum class FriendRequestDirection { inbound, outbound };

QString rawValue(FriendRequestStatus status);
QString rawValue(FriendRequestDirection direction);
std::optional<FriendRequestStatus> friendRequestStatusFromRawValue(QStringView text);
std::optional<FriendRequestDirection> friendRequestDirectionFromRawValue(QStringView text);
FriendRequestStatus friendRequestStatusFromJson(const QJsonValue& value);       // throws DecodingError
FriendRequestDirection friendRequestDirectionFromJson(const QJsonValue& value); // throws DecodingError

// One friend or friend request, seen from the local user.
struct Friend {
    QUuid id;
    QString handle;
    std::optional<QString> inviteCode;
    std::optional<QString> avatarDataURL;
    FriendRequestStatus status = FriendRequestStatus::pending;
    FriendRequestDirection direction = FriendRequestDirection::outbound;
    QDateTime createdAt;

    bool operator==(const Friend&) const = default;
};

QJsonObject toJson(const Friend& person);
Friend friendFromJson(const QJsonValue& value); // throws DecodingError
// Every member but createdAt, which only the state file carries (the wire form has none).
Friend friendMembersFromJson(const QJsonObject& object); // throws DecodingError

} // namespace burnboard
