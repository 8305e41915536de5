#include "LeaderboardService.h"

#include "ComputerKeys.h"
#include "DatabaseFiles.h"
#include "DeviceQueries.h"
#include "LookAlikes.h"
#include "Queries.h"
#include "RequestFields.h"
#include "Schema.h"
#include "ServiceText.h"

#include "model/Handle.h"
#include "model/InviteCode.h"
#include "model/JoinLink.h"
#include "model/JsonFields.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <chrono>
#include <cstdio>

namespace burnboard::server {

LeaderboardService::LeaderboardService(const std::string& database, Limits limits, std::function<qint64()> clock)
    : m_boards(limits.cacheBytes), m_limits(limits), m_accounts(limits.accountsPerHour, limits.accountsPerHour),
      m_accountsInAll(limits.accountsInAllPerHour, limits.accountsInAllPerHour),
      m_requests(limits.requestsPerHour, limits.requestsPerHour),
      m_redeems(limits.codeTriesPerHour, limits.codeTriesPerHour),
      m_inviteLookups(limits.inviteLookupsPerHour, limits.inviteLookupsPerHour),
      m_clock(clock ? std::move(clock) : [] { return QDateTime::currentSecsSinceEpoch(); }),
      m_pool(database, Database::isPostgres(database) ? limits.databaseConnections : 0) {
    if (Database::isPostgres(database)) {
        m_boardCacheSeconds = sharedBoardCacheSeconds;
    } else {
        keepDatabasePrivate(database);
    }
    Lease db = lease();
    Schema::upgrade(*db);
    // The alias key is made once and kept with the data, so aliases survive restarts.
    m_secret = db->transaction([&] {
        if (auto kept = queries::setting(*db, "alias-secret"))
            return QByteArray::fromStdString(*kept);
        QByteArray secret(32, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(secret.data()), 8);
        secret = secret.toHex();
        queries::addSetting(*db, "alias-secret", secret.toStdString());
        return secret;
    });
}

void LeaderboardService::boardsChanged(Database& db, const Stale* stale) noexcept {
    if (stale && !stale->users.empty() && db.engine() != Database::Engine::postgres) {
        try {
            std::vector<std::string> viewers;
            for (const QString& user : stale->users) {
                if (stale->theirFriends) {
                    std::vector<std::string> friends = queries::acceptedFriends(db, utf8(user));
                    viewers.insert(viewers.end(), friends.begin(), friends.end());
                }
                viewers.push_back(utf8(user));
            }
            const std::lock_guard lock(m_viewerMutex);
            for (const std::string& viewer : viewers)
                ++m_viewerGenerations[qstring(viewer)];
            return;
        } catch (...) {
            // Then every board, as for any other write.
        }
    }
    ++m_generation;
    try {
        queries::countWrite(db);
    } catch (const UnavailableError&) {
        // Said once with the request that failed; other servers' boards age out as usual.
    } catch (const DatabaseError& error) {
        // Only with the connection lost: other servers' boards then age out as usual, and
        // this server's own count has moved on.
        std::fprintf(stderr, "burnboard-server: a write was not counted for other servers: %s\n", error.what());
    }
}

std::uint64_t LeaderboardService::boardGeneration(Database& db, const QString& viewer) {
    // Every count only grows: the sum moves with a write on this server or any other, and
    // with one that changed this viewer's board.
    std::uint64_t own = 0;
    {
        const std::lock_guard lock(m_viewerMutex);
        if (auto it = m_viewerGenerations.find(viewer); it != m_viewerGenerations.end())
            own = it->second;
    }
    return queries::writeCount(db) + m_generation.load() + own;
}

QString LeaderboardService::alias(const QString& viewerId, const QString& otherId) const {
    const QByteArray mac = QMessageAuthenticationCode::hash(("alias:" + viewerId + ":" + otherId).toUtf8(), m_secret,
                                                            QCryptographicHash::Sha256);
    QByteArray bytes = mac.left(16);
    bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);
    return json::uuidText(QUuid::fromRfc4122(bytes));
}

void LeaderboardService::requireRoomForFriends(Database& db, const std::array<std::string, 2>& pair) {
    for (const std::string& id : pair) {
        if (queries::friendCount(db, id) >= m_limits.maxFriends)
            throw ClientError(
                409,
                QStringLiteral("One of you has as many friends as a board can show (%1).").arg(m_limits.maxFriends));
    }
}

void LeaderboardService::requireUser(Database& db, const QString& userId) {
    if (!queries::userExists(db, utf8(userId)))
        throw ClientError(404, QStringLiteral("Unknown user."));
}

namespace {

// The invite code a text spells in the handles' form, or nothing a code can be.
std::string codeSpelledBy(const QString& key) {
    for (QChar c : key) {
        if (c.unicode() > 0x7f)
            return {};
    }
    return utf8(key.toUpper());
}

} // namespace

// Handles and invite codes share one namespace, compared in one fully case-folded form, so
// that a friend request's text never names two users: a handle may not spell another user's
// code, nor a code another user's handle. A handle of several scripts that looks like
// another user's ("аlice" with a Cyrillic "а") is taken as that one.
QString LeaderboardService::uniqueHandle(Database& db, const QString& wanted, const QString& userId) {
    const bool mixed = mixesScripts(wanted);
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? wanted : Handle::withSuffix(wanted, QString::number(n));
        if (n > 1000)
            throw ClientError(409, QStringLiteral("That handle is taken; choose another."));
        const QString key = Handle::key(candidate);
        if (!queries::handleTaken(db, utf8(key), codeSpelledBy(key), utf8(userId)) &&
            !(mixed && queries::skeletonTaken(db, skeleton(candidate), utf8(userId))))
            return candidate;
    }
}

QString LeaderboardService::uniqueInviteCode(Database& db, const QString& wanted, const QString& userId) {
    QString code = wanted;
    for (;;) {
        if (!queries::inviteCodeTaken(db, utf8(code), utf8(Handle::key(code)), utf8(userId)))
            return code;
        code = InviteCode::generate();
    }
}

QJsonObject LeaderboardService::upsertUser(const QJsonValue& body, const std::string& client, const QString& key) {
    using namespace fields;
    const QJsonObject o = requireObject(body);
    const QString id = requireId(o, QStringLiteral("userId"));
    const QString handle = requireHandle(requireString(o, QStringLiteral("handle")));
    const QString inviteCode = requireString(o, QStringLiteral("inviteCode"));
    requireInviteCode(inviteCode);
    std::optional<QString> avatar = fields::avatar(o);
    // Another computer of the profile may have changed the picture since this one last heard.
    const bool keepAvatar = o.value(QStringLiteral("keepAvatar")).toBool();
    // The key this computer offers: taken for a new profile's first computer, and for a
    // computer of a profile from before keys. An app from before keys offers none.
    const QString offered = o.value(QStringLiteral("computerKey")).toString();
    if (!offered.isEmpty() && !ComputerKeys::isKey(offered))
        throw ClientError(400, QStringLiteral("\"computerKey\" must be 43 to 128 characters of base64url."));
    const QString device = offered.isEmpty() ? QString() : requireId(o, QStringLiteral("deviceId"));
    const QString deviceName =
        deviceNameOr(o.value(QStringLiteral("deviceName")).toString(), QStringLiteral("Computer"));

    Lease db = lease();
    // Taken once, though a conflict runs the transaction again.
    std::optional<bool> allowed, allowedInAll;
    const Stale stale{{id}, true}; // the handle and picture on friends' boards
    return write(
        *db,
        [&] {
            const std::optional<qint64> existing = queries::userCreatedAt(*db, utf8(id));
            bool keyAccepted = false;
            if (existing) {
                // The computer proves itself with its key; one from before keys offers it here.
                if (key.isEmpty() || !ComputerKeys::isKey(key) ||
                    !queries::deviceWithKey(*db, utf8(id), ComputerKeys::hash(key))) {
                    if (offered.isEmpty())
                        actingComputer(*db, id, key);
                    else
                        keyAccepted = takeOfferedKey(*db, id, device, deviceName, offered);
                } else {
                    keyAccepted = true;
                }
            }
            const QString storedHandle = uniqueHandle(*db, handle, id);
            const QString storedCode = uniqueInviteCode(*db, inviteCode, id);
            if (!existing && !allowed)
                allowed = m_accounts.take(client);
            if (!existing && !*allowed)
                throw ClientError(429, QStringLiteral("Too many new accounts from your address; try again later."));
            if (!existing && !allowedInAll)
                allowedInAll = m_accountsInAll.take({});
            if (!existing && !*allowedInAll)
                throw ClientError(429, QStringLiteral("Too many new accounts on this server; try again later."));
            const qint64 createdAt = existing ? *existing : m_clock();
            if (existing && keepAvatar) {
                const std::optional<queries::User> stored = queries::userWithId(*db, utf8(id));
                avatar = stored && stored->avatar ? std::optional(qstring(*stored->avatar)) : std::nullopt;
            }
            const queries::User user{utf8(id),
                                     utf8(storedHandle),
                                     utf8(Handle::key(storedHandle)),
                                     skeleton(storedHandle),
                                     utf8(storedCode),
                                     avatar ? std::optional(utf8(*avatar)) : std::nullopt,
                                     createdAt};
            if (existing) {
                queries::updateUser(*db, user);
            } else {
                queries::addUser(*db, user);
                // A new profile's first computer; from an app before keys, a profile served as then.
                if (offered.isEmpty())
                    queries::setKeyless(*db, utf8(id), true);
                else
                    keyAccepted =
                        queries::giveKey(*db, utf8(id), utf8(device), utf8(deviceName), ComputerKeys::hash(offered),
                                         m_clock(), m_limits.maxDevices) == queries::KeyGiven::given;
            }
            QJsonObject profile{
                {QStringLiteral("id"), id},
                {QStringLiteral("handle"), storedHandle},
                {QStringLiteral("inviteCode"), storedCode},
                {QStringLiteral("createdAt"), json::dateText(QDateTime::fromSecsSinceEpoch(createdAt, Qt::UTC))}};
            if (avatar)
                profile.insert(QStringLiteral("avatarDataURL"), *avatar);
            if (keyAccepted)
                profile.insert(QStringLiteral("keyAccepted"), true);
            return profile;
        },
        {}, &stale);
}

// A computer of a profile from before keys takes its first key: its own computer's row, which
// only it can name (lists show other computers under aliases), or, while none of the profile's
// computers has a key, a computer new to the profile. Asked again with the same key, the same
// answer.
bool LeaderboardService::takeOfferedKey(Database& db, const QString& user, const QString& device, const QString& name,
                                        const QString& offered) {
    const std::optional<queries::DeviceRow> row = queries::deviceRow(db, utf8(user), utf8(device));
    const bool keyless = queries::isKeyless(db, utf8(user));
    if (row && row->removed)
        throw computerRemoved();
    if (row || keyless) {
        switch (queries::giveKey(db, utf8(user), utf8(device), utf8(name), ComputerKeys::hash(offered), m_clock(),
                                 m_limits.maxDevices)) {
        case queries::KeyGiven::given:
        case queries::KeyGiven::sameKey: queries::setKeyless(db, utf8(user), false); return true;
        case queries::KeyGiven::tooMany: throw tooManyComputers();
        case queries::KeyGiven::removed:
        case queries::KeyGiven::taken:
            // Its key was lost here, or another is in its place: only a code brings it back.
            throw ClientError(403,
                              QStringLiteral("This computer's key is not the one the server has for it. To count "
                                             "it again, add it with a code from a computer that still has the "
                                             "profile."),
                              computerRemovedReason);
        }
    }
    throw ClientError(403, QStringLiteral("This profile takes another computer only with a code from one of its "
                                          "computers: Settings, Add another computer."));
}

QJsonArray LeaderboardService::friendList(Database& db, const QString& userId) {
    QJsonArray list;
    for (const queries::Friend& other : queries::friendsOf(db, utf8(userId))) {
        QJsonObject person{
            {QStringLiteral("id"), alias(userId, qstring(other.id))},
            {QStringLiteral("handle"), qstring(other.handle)},
            {QStringLiteral("inviteCode"), qstring(other.inviteCode)},
            {QStringLiteral("status"), qstring(other.status)},
            {QStringLiteral("direction"), other.outbound ? QStringLiteral("outbound") : QStringLiteral("inbound")}};
        if (other.avatar)
            person.insert(QStringLiteral("avatarDataURL"), qstring(*other.avatar));
        list.append(person);
    }
    return list;
}

std::optional<QString> LeaderboardService::inviterHandle(const QString& given, const std::string& client) {
    if (!m_inviteLookups.take(client))
        throw ClientError(429, QStringLiteral("Too many invite codes looked up from your address; try again later."));
    const QString code = given.toUpper(); // either case, as friend requests take it
    if (!JoinLink::isInviteCode(code))
        return std::nullopt;
    Lease db = lease();
    if (auto handle = queries::handleWithInviteCode(*db, utf8(code)))
        return qstring(*handle);
    return std::nullopt;
}

QJsonArray LeaderboardService::sendFriendRequest(const QJsonValue& body, const std::string& client,
                                                 const QString& computerKey) {
    using namespace fields;
    const QJsonObject o = requireObject(body);
    const QString from = requireId(o, QStringLiteral("fromUserId"));
    const QString text = requireString(o, QStringLiteral("handleOrInviteCode")).trimmed();
    if (text.isEmpty())
        throw ClientError(400, QStringLiteral("Type a handle or an invite code."));
    if (text.size() > Handle::maxLength || text.contains(QChar(0)))
        throw ClientError(404, QStringLiteral("No user has that handle or invite code."));
    if (!m_requests.take(client))
        throw ClientError(429, QStringLiteral("Too many friend requests from your address; try again later."));

    Lease db = lease();
    // Requests to one user queue on that user: many at once would otherwise fail each other.
    const QString key = Handle::key(text);
    const auto target = queries::userNamed(*db, utf8(key), codeSpelledBy(key));
    Stale stale{{from}}; // and whom it names, once found
    return write(
        *db,
        [&] {
            stale.users.resize(1);
            actingComputer(*db, from, computerKey);
            // Data from before handles and codes were kept apart may still match both: the code,
            // which its owner gave out, wins over a handle chosen later to look like it.
            const auto found = queries::userNamed(*db, utf8(key), codeSpelledBy(key));
            if (!found)
                throw ClientError(404, QStringLiteral("No user has that handle or invite code."));
            const std::string to = *found;
            stale.users.push_back(qstring(to));
            if (to == utf8(from))
                throw ClientError(400, QStringLiteral("You cannot add yourself."));
            if (queries::requestStatus(*db, to, utf8(from))) {
                // They asked first: asking back accepts.
                requireRoomForFriends(*db, {utf8(from), to});
                queries::setRequestStatus(*db, to, utf8(from), "accepted");
            } else {
                if (!queries::requestStatus(*db, utf8(from), to) &&
                    queries::pendingRequestsTo(*db, to) >= m_limits.maxPendingRequests)
                    throw ClientError(
                        429, QStringLiteral("That user has too many unanswered friend requests; try again later."));
                queries::addRequest(*db, utf8(from), to, "pending", m_clock());
            }
            return friendList(*db, from);
        },
        target ? "requests to " + *target : std::string(), &stale);
}

QJsonArray LeaderboardService::respondToRequest(const QJsonValue& body, const QString& key) {
    using namespace fields;
    const QJsonObject o = requireObject(body);
    const QString user = requireId(o, QStringLiteral("userId"));
    const QString friendAlias = requireId(o, QStringLiteral("friendId"));
    const QString status = requireString(o, QStringLiteral("status"));
    if (status != QStringLiteral("accepted") && status != QStringLiteral("declined"))
        throw ClientError(400, QStringLiteral("\"status\" must be accepted or declined."));

    Lease db = lease();
    Stale stale{{user}};
    return write(
        *db,
        [&] {
            stale.users.resize(1);
            actingComputer(*db, user, key);
            // Only the receiver of a pending request may answer it; the alias names the sender.
            std::optional<std::string> sender;
            for (const std::string& candidate : queries::pendingSendersTo(*db, utf8(user)))
                if (alias(user, qstring(candidate)) == friendAlias)
                    sender = candidate;
            if (!sender)
                throw ClientError(404, QStringLiteral("There is no pending request from that user."));
            if (status == QStringLiteral("accepted"))
                requireRoomForFriends(*db, {*sender, utf8(user)});
            queries::setRequestStatus(*db, *sender, utf8(user), utf8(status));
            stale.users.push_back(qstring(*sender));
            return friendList(*db, user);
        },
        "requests to " + utf8(user), &stale);
}

QJsonArray LeaderboardService::declineAllRequests(const QJsonValue& body, const QString& key) {
    const QString user = fields::requireId(fields::requireObject(body), QStringLiteral("userId"));
    Lease db = lease();
    const Stale stale{{user}}; // requests show on no board
    return write(
        *db,
        [&] {
            actingComputer(*db, user, key);
            queries::declinePendingTo(*db, utf8(user));
            return friendList(*db, user);
        },
        "requests to " + utf8(user), &stale);
}

QJsonArray LeaderboardService::removeFriend(const QJsonValue& body, const QString& key) {
    using namespace fields;
    const QJsonObject o = requireObject(body);
    const QString user = requireId(o, QStringLiteral("userId"));
    const QString friendAlias = requireId(o, QStringLiteral("friendId"));

    Lease db = lease();
    Stale stale{{user}};
    return write(
        *db,
        [&] {
            stale.users.resize(1);
            actingComputer(*db, user, key);
            // A friend, or someone the user asked. A request the user received is answered instead,
            // and one they declined stays declined, so its sender cannot simply ask again.
            std::optional<std::string> other;
            for (const queries::Friend& person : queries::friendsOf(*db, utf8(user)))
                if ((person.status == "accepted" || person.outbound) && alias(user, qstring(person.id)) == friendAlias)
                    other = person.id;
            if (!other)
                throw ClientError(404, QStringLiteral("You have no friend or request of yours with that user."));
            queries::removeRequest(*db, utf8(user), *other);
            stale.users.push_back(qstring(*other));
            return friendList(*db, user);
        },
        {}, &stale);
}

QJsonArray LeaderboardService::friends(const QString& userId, const QString& key) {
    const QString id = fields::requireId(userId, QStringLiteral("The user id"));
    Lease db = lease();
    actingComputer(*db, id, key);
    return friendList(*db, id);
}

} // namespace burnboard::server
