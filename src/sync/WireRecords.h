#pragma once

#include "model/Friend.h"
#include "model/LeaderboardRow.h"
#include "model/TokenAggregate.h"
#include "model/UserProfile.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

#include <vector>

// The records that travel to and from the leaderboard backend, and their JSON forms.
namespace burnboard {

// A friend or request as the backend reports it, seen from the user of the request.
struct SyncedFriend {
    QUuid id;
    QString handle;
    std::optional<QString> inviteCode;
    std::optional<QString> avatarDataURL;
    FriendRequestStatus status = FriendRequestStatus::pending;
    FriendRequestDirection direction = FriendRequestDirection::outbound;

    bool operator==(const SyncedFriend&) const = default;
};

// One computer of the user's profile, as the backend lists them.
struct ProfileComputer {
    QUuid id;
    QString name;
    QDateTime lastUploadAt;

    bool operator==(const ProfileComputer&) const = default;
};

// What this computer sends with its totals: each computer of a profile has its own.
struct ThisComputer {
    QUuid id;
    QString name;
};

// What a computer proves itself with for a profile: its id among the profile's computers and
// its key, which the server keeps only as a hash.
struct ComputerKey {
    QUuid device;
    QString key;
    bool operator==(const ComputerKey&) const = default;
    // 32 random bytes in base64url.
    static QString make();
};

// A one-time code that brings the profile to another computer.
struct TransferCode {
    QString code;
    QDateTime expiresAt;
};

namespace wire {

// Dates on the wire: written as UTC whole seconds with Z; read with or without a fraction
// of a second and with Z or a "+hh:mm" offset. Anything else: "Invalid ISO-8601 date: " + text.
QDateTime readDate(const QJsonValue& value);
std::optional<QDateTime> dateFromText(QStringView text);

// Any JSON value at the top level (not only objects and arrays); nullopt when the bytes are not JSON.
std::optional<QJsonValue> parseValue(const QByteArray& bytes, QString* error = nullptr);

// With `keepPicture`, a server that knows the user keeps the picture it has (another computer
// of the profile may have changed it); older servers take the one sent.
QJsonObject upsertUserRequest(const UserProfile& profile, bool keepPicture = false,
                              const std::optional<ComputerKey>& key = std::nullopt, const QString& deviceName = {});
QJsonObject friendRequest(const UserProfile& profile, const QString& handleOrInviteCode);
QJsonObject respondRequest(const UserProfile& profile, const QUuid& friendId, FriendRequestStatus status);
QJsonObject removeRequest(const UserProfile& profile, const QUuid& friendId);
QJsonObject declineAllRequest(const UserProfile& profile);
QJsonObject uploadRequest(const UserProfile& profile, const std::vector<TokenAggregate>& aggregates,
                          const std::optional<ThisComputer>& computer = std::nullopt);
QJsonObject aggregateDTO(const TokenAggregate& aggregate);

// Readers throw DecodingError; one bad element fails the whole array.
UserProfile userProfile(const QJsonValue& value);
std::vector<SyncedFriend> syncedFriends(const QJsonValue& value);
std::vector<LeaderboardRow> leaderboardRows(const QJsonValue& value);
std::vector<ProfileComputer> profileComputers(const QJsonValue& value);
TransferCode transferCode(const QJsonValue& value);

QJsonObject toJson(const SyncedFriend& person);

} // namespace wire
} // namespace burnboard
