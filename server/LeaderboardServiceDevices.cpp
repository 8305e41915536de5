// One profile on several computers: the codes that bring it to another computer, and the
// list of its computers.
#include "LeaderboardService.h"

#include "ComputerKeys.h"
#include "DeviceQueries.h"
#include "RequestFields.h"
#include "ServiceText.h"

#include "model/InviteCode.h"
#include "model/JsonFields.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace burnboard::server {

namespace {

// A code is kept only as its hash: the database never holds what would bring a profile over.
std::string codeKey(const QString& code) {
    QString letters;
    for (QChar c : code) {
        if (c.isLetterOrNumber())
            letters += c.toUpper();
    }
    return QCryptographicHash::hash(("transfer:" + letters).toUtf8(), QCryptographicHash::Sha256).toHex().toStdString();
}

QString dateText(qint64 seconds) { return json::dateText(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)); }

QJsonObject profileJson(const queries::User& user) {
    QJsonObject profile{{QStringLiteral("id"), qstring(user.id)},
                        {QStringLiteral("handle"), qstring(user.handle)},
                        {QStringLiteral("inviteCode"), qstring(user.inviteCode)},
                        {QStringLiteral("createdAt"), dateText(user.createdAt)}};
    if (user.avatar)
        profile.insert(QStringLiteral("avatarDataURL"), qstring(*user.avatar));
    return profile;
}

} // namespace

QJsonObject LeaderboardService::createTransferCode(const QJsonValue& body, const QString& key) {
    using namespace fields;
    const QString user = requireId(requireObject(body), QStringLiteral("userId"));
    // Eight characters of the invite codes' alphabet (no I, O, 0 or 1), read aloud in two halves.
    const QString letters = InviteCode::generate();
    const QString code = letters.left(4) + QLatin1Char('-') + letters.mid(4);
    const qint64 expires = m_clock() + transferCodeSeconds;
    Lease db = lease();
    const Stale stale{{user}}; // no board shows a code
    write(
        *db,
        [&] {
            actingComputer(*db, user, key);
            // One code at a time per profile; codes past their time go whenever one is made.
            queries::replaceTransferCode(*db, utf8(user), codeKey(code), expires, m_clock());
            return 0;
        },
        {}, &stale);
    return QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("expiresAt"), dateText(expires)}};
}

QJsonObject LeaderboardService::redeemTransferCode(const QJsonValue& body, const std::string& client) {
    using namespace fields;
    const QJsonObject o = requireObject(body);
    const QString code = requireString(o, QStringLiteral("code"));
    // The new computer's key and id; an app from before keys sends neither.
    const QString key = o.value(QStringLiteral("computerKey")).toString();
    const bool keyed = !key.isEmpty();
    if (keyed && !ComputerKeys::isKey(key))
        throw ClientError(400, QStringLiteral("\"computerKey\" must be 43 to 128 characters of base64url."));
    const QString device = keyed ? requireId(o, QStringLiteral("deviceId")) : QString();
    const QString name = deviceNameOr(o.value(QStringLiteral("deviceName")).toString(), QStringLiteral("Computer"));
    // Guessing is slow: a few tries per address an hour, right or wrong.
    if (!m_redeems.take(client))
        throw ClientError(429, QStringLiteral("Too many codes tried from your address; try again later."));
    Lease db = lease();
    Stale stale; // a new computer has no totals yet: only its profile's own board
    const std::optional<queries::User> user = write(
        *db,
        [&] {
            std::optional<queries::User> found = queries::takeTransferCode(*db, codeKey(code), m_clock());
            stale.users = {found ? qstring(found->id) : QString()};
            if (!found || !keyed)
                return found;
            // Refused, the code stays unused: the transaction is rolled back.
            switch (queries::giveKey(*db, found->id, utf8(device), utf8(name), ComputerKeys::hash(key), m_clock(),
                                     m_limits.maxDevices)) {
            case queries::KeyGiven::given: break;
            case queries::KeyGiven::tooMany: throw tooManyComputers();
            default: throw ClientError(409, QStringLiteral("This computer's id is taken in the profile; try again."));
            }
            // Its computers have keys now: none acts without one.
            queries::setKeyless(*db, found->id, false);
            return found;
        },
        {}, &stale);
    if (!user)
        throw ClientError(404, QStringLiteral("This code is not valid: it may have expired or been used already."));
    QJsonObject profile = profileJson(*user);
    if (keyed)
        profile.insert(QStringLiteral("keyAccepted"), true);
    return profile;
}

ClientError LeaderboardService::computerRemoved() {
    return ClientError(403,
                       QStringLiteral("This computer was removed from your profile on another computer. To count it "
                                      "again, add it with a code from a computer that still has the profile."),
                       computerRemovedReason);
}

ClientError LeaderboardService::tooManyComputers() const {
    return ClientError(
        409, QStringLiteral("This profile has as many computers as it may have (%1); remove one in Settings first.")
                 .arg(m_limits.maxDevices));
}

std::string LeaderboardService::actingComputer(Database& db, const QString& user, const QString& key) {
    requireUser(db, user);
    const bool wellFormed = !key.isEmpty() && ComputerKeys::isKey(key);
    if (wellFormed) {
        if (std::optional<std::string> device = queries::deviceWithKey(db, utf8(user), ComputerKeys::hash(key)))
            return *device;
        if (queries::wasRemoved(db, utf8(user), ComputerKeys::hash(key)))
            throw computerRemoved();
    }
    // A profile from before keys is served as it was until one of its computers takes one.
    if (queries::isKeyless(db, utf8(user)))
        return {};
    if (key.isEmpty())
        throw ClientError(401,
                          QStringLiteral("This profile's computers each prove themselves with a key, and this one "
                                         "sent none: update Burnboard on it."),
                          keyRequiredReason);
    // A key the server has not taken (yet: a request that overtook the registration offering it).
    throw ClientError(401, QStringLiteral("The server does not know this computer's key."), keyUnknownReason);
}

QString LeaderboardService::deviceAlias(const QString& user, const std::string& device) const {
    return alias(user, QStringLiteral("computer:") + qstring(device));
}

std::optional<std::string> LeaderboardService::deviceNamed(Database& db, const QString& user, const QString& given) {
    for (const queries::Device& device : queries::devicesOf(db, utf8(user))) {
        if (qstring(device.id) == given || deviceAlias(user, device.id) == given)
            return device.id;
    }
    return std::nullopt;
}

QJsonArray LeaderboardService::devices(const QString& userId, const QString& key) {
    const QString id = fields::requireId(userId, QStringLiteral("The user id"));
    Lease db = lease();
    const std::string asking = actingComputer(*db, id, key);
    QJsonArray list;
    // Only a computer knows its own id: an id taken from the list cannot stand for a computer
    // when it asks for a key.
    for (const queries::Device& device : queries::devicesOf(*db, utf8(id)))
        list.append(QJsonObject{
            {QStringLiteral("deviceId"), device.id == asking ? qstring(device.id) : deviceAlias(id, device.id)},
            {QStringLiteral("name"), qstring(device.name)},
            {QStringLiteral("lastUploadAt"), dateText(device.lastUploadAt)}});
    return list;
}

QJsonArray LeaderboardService::renameDevice(const QJsonValue& body, const QString& key) {
    using namespace fields;
    const QJsonObject o = requireObject(body);
    const QString user = requireId(o, QStringLiteral("userId"));
    const QString device = requireId(o, QStringLiteral("deviceId"));
    const QString name = requireDeviceName(requireString(o, QStringLiteral("name")));
    Lease db = lease();
    const Stale stale{{user}}; // no board shows a computer's name
    write(
        *db,
        [&] {
            actingComputer(*db, user, key);
            const std::optional<std::string> named = deviceNamed(*db, user, device);
            if (!named || !queries::renameDevice(*db, utf8(user), *named, utf8(name)))
                throw ClientError(404, QStringLiteral("This profile has no such computer."));
            return 0;
        },
        {}, &stale);
    return devices(user, key);
}

QJsonArray LeaderboardService::removeDevice(const QJsonValue& body, const QString& key) {
    using namespace fields;
    const QJsonObject o = requireObject(body);
    const QString user = requireId(o, QStringLiteral("userId"));
    const QString device = requireId(o, QStringLiteral("deviceId"));
    Lease db = lease();
    bool itself = false;
    const Stale stale{{user}, true}; // its totals leave friends' boards
    write(
        *db,
        [&] {
            const std::string asking = actingComputer(*db, user, key);
            // Its totals leave every board, and its key opens nothing any more.
            const std::optional<std::string> named = deviceNamed(*db, user, device);
            if (!named || !queries::removeDevice(*db, utf8(user), *named))
                throw ClientError(404, QStringLiteral("This profile has no such computer."));
            itself = !asking.empty() && *named == asking;
            return 0;
        },
        {}, &stale);
    if (itself)
        return {};
    return devices(user, key);
}

} // namespace burnboard::server
