#include "UserProfile.h"

#include "InviteCode.h"
#include "JsonFields.h"

namespace burnboard {

UserProfile UserProfile::make(const QString& handle) {
    return {QUuid::createUuid(), handle, InviteCode::generate(), std::nullopt, QDateTime::currentDateTimeUtc()};
}

QJsonObject toJson(const UserProfile& profile) {
    QJsonObject o{
        {QStringLiteral("id"), json::uuidText(profile.id)},
        {QStringLiteral("handle"), profile.handle},
        {QStringLiteral("inviteCode"), profile.inviteCode},
        {QStringLiteral("createdAt"), json::dateText(profile.createdAt)},
    };
    if (profile.avatarDataURL)
        o.insert(QStringLiteral("avatarDataURL"), *profile.avatarDataURL);
    return o;
}

UserProfile userProfileFromJson(const QJsonValue& value, const std::function<QDateTime(const QJsonValue&)>& readDate) {
    const QJsonObject o = json::object(value, QStringLiteral("profile"));
    UserProfile profile;
    profile.id = json::uuid(json::required(o, QStringLiteral("id")), QStringLiteral("id"));
    profile.handle = json::string(json::required(o, QStringLiteral("handle")), QStringLiteral("handle"));
    profile.inviteCode = json::string(json::required(o, QStringLiteral("inviteCode")), QStringLiteral("inviteCode"));
    if (auto avatar = json::optional(o, QStringLiteral("avatarDataURL")))
        profile.avatarDataURL = json::string(*avatar, QStringLiteral("avatarDataURL"));
    const QJsonValue createdAt = json::required(o, QStringLiteral("createdAt"));
    profile.createdAt = readDate ? readDate(createdAt) : json::date(createdAt, QStringLiteral("createdAt"));
    return profile;
}

} // namespace burnboard
