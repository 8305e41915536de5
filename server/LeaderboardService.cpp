#include "LeaderboardService.h"

#include "DatabaseFiles.h"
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

namespace burnboard::server {

LeaderboardService::Lease::~Lease() {
    std::lock_guard lock(service->m_poolMutex);
    if (db && db->usable())
        service->m_pool.push_back(std::move(db));
    else
        --service->m_open; // a lost connection is replaced by a new one
    service->m_poolFree.notify_one();
}

LeaderboardService::Lease LeaderboardService::lease() {
    std::unique_lock lock(m_poolMutex);
    m_poolFree.wait(lock, [&] { return !m_pool.empty() || m_maxOpen == 0 || m_open < m_maxOpen; });
    if (!m_pool.empty()) {
        auto db = std::move(m_pool.back());
        m_pool.pop_back();
        return Lease{this, std::move(db)};
    }
    ++m_open;
    lock.unlock();
    try {
        return Lease{this, Database::open(m_location)};
    } catch (...) {
        lock.lock();
        --m_open;
        m_poolFree.notify_one();
        throw;
    }
}

LeaderboardService::LeaderboardService(const std::string& database, Limits limits, std::function<qint64()> clock)
    : m_boards(limits.cacheBytes), m_limits(limits), m_accounts(limits.accountsPerHour, limits.accountsPerHour),
      m_requests(limits.requestsPerHour, limits.requestsPerHour), m_location(database), m_clock(clock ? std::move(clock) : [] { return QDateTime::currentSecsSinceEpoch(); }) {
    if (Database::isPostgres(database))
        m_maxOpen = limits.databaseConnections;
    else
        keepDatabasePrivate(database);
    Lease db = lease();
    Schema::upgrade(*db);
    // The alias key is made once and kept with the data, so aliases survive restarts.
    m_secret = db->transaction([&] {
        auto read = db->prepare("SELECT value FROM settings WHERE key = 'alias-secret'");
        if (read.step())
            return QByteArray::fromStdString(read.text(0));
        QByteArray secret(32, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(secret.data()), 8);
        secret = secret.toHex();
        db->prepare("INSERT INTO settings(key, value) VALUES('alias-secret', ?)").bind(1, secret.toStdString()).run();
        return secret;
    });
}

void LeaderboardService::boardsChanged(Database& db) noexcept {
    ++m_generation;
    if (db.engine() != Database::Engine::postgres)
        return;
    try {
        db.cached("SELECT nextval('board_generation')").run();
    } catch (const DatabaseError&) {
        // Only with the connection lost; other servers' boards then age out as usual.
    }
}

std::uint64_t LeaderboardService::boardGeneration(Database& db) {
    if (db.engine() != Database::Engine::postgres)
        return m_generation.load();
    Statement& read =
        db.cached("SELECT last_value + CASE WHEN is_called THEN 1 ELSE 0 END FROM board_generation");
    read.step();
    const auto generation = static_cast<std::uint64_t>(read.integer(0));
    read.reset();
    return generation;
}

QString LeaderboardService::alias(const QString& viewerId, const QString& otherId) const {
    const QByteArray mac = QMessageAuthenticationCode::hash(("alias:" + viewerId + ":" + otherId).toUtf8(), m_secret,
                                                            QCryptographicHash::Sha256);
    QByteArray bytes = mac.left(16);
    bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);
    return json::uuidText(QUuid::fromRfc4122(bytes));
}

void LeaderboardService::requireUser(Database& db, const QString& userId) {
    auto find = db.prepare("SELECT 1 FROM users WHERE id = ?");
    if (!find.bind(1, s(userId)).step())
        throw ClientError(404, QStringLiteral("Unknown user."));
}

// Handles and invite codes share one case-insensitive namespace, so that a friend request's
// text never names two users: a handle may not spell another user's code, nor a code another
// user's handle.
QString LeaderboardService::uniqueHandle(Database& db, const QString& wanted, const QString& userId) {
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? wanted : Handle::withSuffix(wanted, QString::number(n));
        if (n > 1000)
            throw ClientError(409, QStringLiteral("That handle is taken; choose another."));
        // A request's text t names the handle when lower(t) is its key, and a code when upper(t)
        // is the code; upper(lower(handle)) covers letters such as the Kelvin sign, whose
        // lower case is "k" but whose upper case is itself.
        const QString key = candidate.toLower();
        Statement& check =
            db.cached("SELECT 1 FROM users WHERE (handle_key = ?1 OR invite_code IN (?2, ?3)) AND id <> ?4");
        if (!check.bind(1, s(key)).bind(2, s(candidate.toUpper())).bind(3, s(key.toUpper())).bind(4, s(userId)).step())
            return candidate;
    }
}

QString LeaderboardService::uniqueInviteCode(Database& db, const QString& wanted, const QString& userId) {
    QString code = wanted;
    for (;;) {
        Statement& check = db.cached("SELECT 1 FROM users WHERE (invite_code = ?1 OR handle_key = ?2) AND id <> ?3");
        if (!check.bind(1, s(code)).bind(2, s(code.toLower())).bind(3, s(userId)).step())
            return code;
        code = InviteCode::generate();
    }
}

QJsonObject LeaderboardService::upsertUser(const QJsonValue& body, const std::string& client) {
    using namespace fields;
    const QJsonObject o = requireObject(body);
    const QString id = requireId(o, QStringLiteral("userId"));
    const QString handle = requireHandle(requireString(o, QStringLiteral("handle")));
    const QString inviteCode = requireString(o, QStringLiteral("inviteCode"));
    requireInviteCode(inviteCode);
    const std::optional<QString> avatar = fields::avatar(o);

    Lease db = lease();
    std::optional<bool> allowed; // taken once, though a conflict runs the transaction again
    return write(*db, [&] {
        const QString storedHandle = uniqueHandle(*db, handle, id);
        const QString storedCode = uniqueInviteCode(*db, inviteCode, id);
        auto existing = db->prepare("SELECT created_at FROM users WHERE id = ?");
        qint64 createdAt = m_clock();
        const bool exists = existing.bind(1, s(id)).step();
        if (!exists && !allowed)
            allowed = m_accounts.take(client);
        if (!exists && !*allowed)
            throw ClientError(429, QStringLiteral("Too many new accounts from your address; try again later."));
        if (exists) {
            createdAt = existing.integer(0);
            db->prepare("UPDATE users SET handle = ?, handle_key = ?, invite_code = ?, avatar = ? WHERE id = ?")
                .bind(1, s(storedHandle)).bind(2, s(storedHandle.toLower())).bind(3, s(storedCode))
                .bind(4, avatar ? std::optional(s(*avatar)) : std::nullopt).bind(5, s(id)).run();
        } else {
            db->prepare("INSERT INTO users(id, handle, handle_key, invite_code, avatar, created_at) VALUES(?,?,?,?,?,?)")
                .bind(1, s(id)).bind(2, s(storedHandle)).bind(3, s(storedHandle.toLower())).bind(4, s(storedCode))
                .bind(5, avatar ? std::optional(s(*avatar)) : std::nullopt).bind(6, createdAt).run();
        }
        QJsonObject profile{{QStringLiteral("id"), id},
                            {QStringLiteral("handle"), storedHandle},
                            {QStringLiteral("inviteCode"), storedCode},
                            {QStringLiteral("createdAt"), json::dateText(QDateTime::fromSecsSinceEpoch(createdAt, Qt::UTC))}};
        if (avatar)
            profile.insert(QStringLiteral("avatarDataURL"), *avatar);
        return profile;
    });
}

QJsonArray LeaderboardService::friendList(Database& db, const QString& userId) {
    auto rows = db.prepare(
        "SELECT r.from_id, r.status, u.id, u.handle, u.invite_code, u.avatar FROM requests r "
        "JOIN users u ON u.id = CASE WHEN r.from_id = ?1 THEN r.to_id ELSE r.from_id END "
        "WHERE r.from_id = ?1 OR r.to_id = ?1 ORDER BY r.created_at, u.handle_key");
    rows.bind(1, s(userId));
    QJsonArray list;
    while (rows.step()) {
        const bool outbound = q(rows.text(0)) == userId;
        QJsonObject person{{QStringLiteral("id"), alias(userId, q(rows.text(2)))},
                           {QStringLiteral("handle"), q(rows.text(3))},
                           {QStringLiteral("inviteCode"), q(rows.text(4))},
                           {QStringLiteral("status"), q(rows.text(1))},
                           {QStringLiteral("direction"), outbound ? QStringLiteral("outbound") : QStringLiteral("inbound")}};
        if (auto avatar = rows.optionalText(5))
            person.insert(QStringLiteral("avatarDataURL"), q(*avatar));
        list.append(person);
    }
    return list;
}

std::optional<QString> LeaderboardService::inviterHandle(const QString& code) {
    if (!JoinLink::isInviteCode(code))
        return std::nullopt;
    Lease db = lease();
    Statement& find = db->cached("SELECT handle FROM users WHERE invite_code = ?");
    find.bind(1, s(code));
    if (!find.step())
        return std::nullopt;
    const QString handle = q(find.text(0));
    find.reset(); // a statement left on a row keeps the pooled connection's read snapshot
    return handle;
}

QJsonArray LeaderboardService::sendFriendRequest(const QJsonValue& body, const std::string& client) {
    using namespace fields;
    const QJsonObject o = requireObject(body);
    const QString from = requireId(o, QStringLiteral("fromUserId"));
    const QString text = requireString(o, QStringLiteral("handleOrInviteCode")).trimmed();
    if (text.isEmpty())
        throw ClientError(400, QStringLiteral("Type a handle or an invite code."));
    if (text.size() > Handle::maxLength)
        throw ClientError(404, QStringLiteral("No user has that handle or invite code."));
    if (!m_requests.take(client))
        throw ClientError(429, QStringLiteral("Too many friend requests from your address; try again later."));

    Lease db = lease();
    return write(*db, [&] {
        requireUser(*db, from);
        // Data from before handles and codes were kept apart may still match both: the code,
        // which its owner gave out, wins over a handle chosen later to look like it.
        auto find = db->prepare("SELECT id FROM users WHERE handle_key = ?1 OR invite_code = ?2 "
                                "ORDER BY invite_code = ?2 DESC, created_at LIMIT 1");
        if (!find.bind(1, s(text.toLower())).bind(2, s(text.toUpper())).step())
            throw ClientError(404, QStringLiteral("No user has that handle or invite code."));
        const QString to = q(find.text(0));
        if (to == from)
            throw ClientError(400, QStringLiteral("You cannot add yourself."));
        auto reverse = db->prepare("SELECT status FROM requests WHERE from_id = ? AND to_id = ?");
        if (reverse.bind(1, s(to)).bind(2, s(from)).step()) {
            // They asked first: asking back accepts.
            db->prepare("UPDATE requests SET status = 'accepted' WHERE from_id = ? AND to_id = ?")
                .bind(1, s(to)).bind(2, s(from)).run();
        } else {
            auto known = db->prepare("SELECT 1 FROM requests WHERE from_id = ? AND to_id = ?");
            auto waiting = db->prepare("SELECT count(*) FROM requests WHERE to_id = ? AND status = 'pending'");
            if (!known.bind(1, s(from)).bind(2, s(to)).step() && waiting.bind(1, s(to)).step() &&
                waiting.integer(0) >= m_limits.maxPendingRequests)
                throw ClientError(429, QStringLiteral("That user has too many unanswered friend requests; try again later."));
            db->prepare("INSERT INTO requests(from_id, to_id, status, created_at) VALUES(?, ?, 'pending', ?) "
                        "ON CONFLICT DO NOTHING")
                .bind(1, s(from)).bind(2, s(to)).bind(3, m_clock()).run();
        }
        return friendList(*db, from);
    });
}

QJsonArray LeaderboardService::respondToRequest(const QJsonValue& body) {
    using namespace fields;
    const QJsonObject o = requireObject(body);
    const QString user = requireId(o, QStringLiteral("userId"));
    const QString friendAlias = requireId(o, QStringLiteral("friendId"));
    const QString status = requireString(o, QStringLiteral("status"));
    if (status != QStringLiteral("accepted") && status != QStringLiteral("declined"))
        throw ClientError(400, QStringLiteral("\"status\" must be accepted or declined."));

    Lease db = lease();
    return write(*db, [&] {
        requireUser(*db, user);
        // Only the receiver of a pending request may answer it; the alias names the sender.
        auto pending = db->prepare("SELECT from_id FROM requests WHERE to_id = ? AND status = 'pending'");
        pending.bind(1, s(user));
        std::optional<QString> sender;
        while (pending.step()) {
            const QString candidate = q(pending.text(0));
            if (alias(user, candidate) == friendAlias)
                sender = candidate;
        }
        if (!sender)
            throw ClientError(404, QStringLiteral("There is no pending request from that user."));
        db->prepare("UPDATE requests SET status = ? WHERE from_id = ? AND to_id = ?")
            .bind(1, s(status)).bind(2, s(*sender)).bind(3, s(user)).run();
        return friendList(*db, user);
    });
}

QJsonArray LeaderboardService::friends(const QString& userId) {
    const QString id = fields::requireId(userId, QStringLiteral("The user id"));
    Lease db = lease();
    requireUser(*db, id);
    return friendList(*db, id);
}

} // namespace burnboard::server
