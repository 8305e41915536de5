#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QUuid>

#include <functional>
#include <optional>

namespace burnboard {

// The local user.
struct UserProfile {
    // Longest picture the backend takes, as a data URL.
    static constexpr qsizetype maxAvatarDataURLLength = 32 * 1024;

    QUuid id;
    QString handle;
    QString inviteCode;
    std::optional<QString> avatarDataURL;
    QDateTime createdAt;

    // A new profile: fresh id, fresh invite code, created now, no picture.
    static UserProfile make(const QString& handle);

    bool operator==(const UserProfile&) const = default;
};

QJsonObject toJson(const UserProfile& profile);
// Throws DecodingError. `readDate` reads `createdAt` (the state file's form by default).
UserProfile userProfileFromJson(const QJsonValue& value,
                                const std::function<QDateTime(const QJsonValue&)>& readDate = {});

} // namespace burnboard
