#include "LeaderboardService.h"

#include "model/CodingApp.h"
#include "model/InviteCode.h"
#include "model/JsonFields.h"
#include "model/Timeframe.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <algorithm>
#include <map>

namespace burnboard::server {

namespace {

constexpr qsizetype maxHandleLength = 64;
constexpr qsizetype maxAvatarLength = 200 * 1024;

const char* schema = R"(
CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS users(
  id TEXT PRIMARY KEY,
  handle TEXT NOT NULL,
  handle_key TEXT NOT NULL UNIQUE,
  invite_code TEXT NOT NULL UNIQUE,
  avatar TEXT,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS requests(
  from_id TEXT NOT NULL REFERENCES users(id),
  to_id TEXT NOT NULL REFERENCES users(id),
  status TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY(from_id, to_id));
CREATE INDEX IF NOT EXISTS requests_to ON requests(to_id);
CREATE TABLE IF NOT EXISTS aggregates(
  user_id TEXT NOT NULL REFERENCES users(id),
  app TEXT NOT NULL,
  timeframe TEXT NOT NULL,
  period_start INTEGER NOT NULL,
  tokens INTEGER NOT NULL,
  PRIMARY KEY(user_id, app, timeframe));
)";

QJsonObject requireObject(const QJsonValue& body) {
    if (!body.isObject())
        throw ClientError(400, QStringLiteral("The request body must be a JSON object."));
    return body.toObject();
}

QString requireString(const QJsonObject& o, const QString& key) {
    const QJsonValue value = o.value(key);
    if (!value.isString())
        throw ClientError(400, QStringLiteral("\"%1\" must be text.").arg(key));
    return value.toString();
}

QString requireId(const QString& text, const QString& what) {
    if (auto uuid = json::uuidFromText(text))
        return json::uuidText(*uuid);
    throw ClientError(400, QStringLiteral("%1 must be a UUID.").arg(what));
}

QString requireId(const QJsonObject& o, const QString& key) {
    return requireId(requireString(o, key), QStringLiteral("\"%1\"").arg(key));
}

void validateHandle(const QString& handle) {
    if (handle.isEmpty() || handle.size() > maxHandleLength)
        throw ClientError(400, QStringLiteral("A handle has 1 to %1 characters.").arg(maxHandleLength));
    for (char32_t c : handle.toUcs4()) {
        const auto category = QChar::category(c);
        const bool mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
                          category == QChar::Mark_Enclosing;
        if (!QChar::isLetterOrNumber(c) && !mark && c != U'_' && c != U'-')
            throw ClientError(400, QStringLiteral("A handle holds only letters, digits, \"_\" and \"-\"."));
    }
}

void validateInviteCode(const QString& code) {
    const QString alphabet = QString::fromLatin1(InviteCode::alphabet);
    if (code.size() != InviteCode::length ||
        !std::all_of(code.begin(), code.end(), [&](QChar c) { return alphabet.contains(c); }))
        throw ClientError(400, QStringLiteral("An invite code is 8 characters from %1.").arg(alphabet));
}

std::optional<QString> validAvatar(const QJsonObject& o) {
    const QJsonValue value = o.value(QStringLiteral("avatarDataURL"));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw ClientError(400, QStringLiteral("\"avatarDataURL\" must be text."));
    const QString url = value.toString();
    if (!url.startsWith(QStringLiteral("data:image/")) || url.size() >= maxAvatarLength)
        throw ClientError(400, QStringLiteral("A picture must be a data:image/ URL under 200 KiB."));
    return url;
}

std::string s(const QString& text) { return text.toStdString(); }
QString q(const std::string& text) { return QString::fromStdString(text); }

// How long an aggregate's period counts as current.
qint64 maxAgeSeconds(Timeframe timeframe) {
    switch (timeframe) {
    case Timeframe::today:
        return 25 * 3600;
    case Timeframe::week:
        return 8 * 86400;
    case Timeframe::month:
        return 32 * 86400;
    }
    return 0;
}

} // namespace

LeaderboardService::Lease::~Lease() {
    std::lock_guard lock(service->m_poolMutex);
    service->m_pool.push_back(std::move(db));
}

LeaderboardService::Lease LeaderboardService::lease() {
    {
        std::lock_guard lock(m_poolMutex);
        if (!m_pool.empty()) {
            auto db = std::move(m_pool.back());
            m_pool.pop_back();
            return Lease{this, std::move(db)};
        }
    }
    return Lease{this, std::make_unique<Database>(m_path)};
}

LeaderboardService::LeaderboardService(const std::string& databasePath, std::function<qint64()> clock)
    : m_path(databasePath), m_clock(clock ? std::move(clock) : [] { return QDateTime::currentSecsSinceEpoch(); }) {
    Lease db = lease();
    db->exec(schema);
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

QString LeaderboardService::uniqueHandle(Database& db, const QString& wanted, const QString& userId) {
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? wanted : wanted + QString::number(n);
        if (candidate.size() > maxHandleLength + 6)
            throw ClientError(409, QStringLiteral("That handle is taken; choose another."));
        Statement check = db.prepare("SELECT 1 FROM users WHERE handle_key = ? AND id <> ?");
        if (!check.bind(1, s(candidate.toLower())).bind(2, s(userId)).step())
            return candidate;
    }
}

QString LeaderboardService::uniqueInviteCode(Database& db, const QString& wanted, const QString& userId) {
    QString code = wanted;
    for (;;) {
        Statement check = db.prepare("SELECT 1 FROM users WHERE invite_code = ? AND id <> ?");
        if (!check.bind(1, s(code)).bind(2, s(userId)).step())
            return code;
        code = InviteCode::generate();
    }
}

QJsonObject LeaderboardService::upsertUser(const QJsonValue& body) {
    const QJsonObject o = requireObject(body);
    const QString id = requireId(o, QStringLiteral("userId"));
    const QString handle = requireString(o, QStringLiteral("handle"));
    const QString inviteCode = requireString(o, QStringLiteral("inviteCode"));
    validateHandle(handle);
    validateInviteCode(inviteCode);
    const std::optional<QString> avatar = validAvatar(o);

    Lease db = lease();
    return db->transaction([&] {
        const QString storedHandle = uniqueHandle(*db, handle, id);
        const QString storedCode = uniqueInviteCode(*db, inviteCode, id);
        auto existing = db->prepare("SELECT created_at FROM users WHERE id = ?");
        qint64 createdAt = m_clock();
        if (existing.bind(1, s(id)).step()) {
            createdAt = existing.integer(0);
            db->prepare("UPDATE users SET handle = ?, handle_key = ?, invite_code = ?, avatar = ? WHERE id = ?")
                .bind(1, s(storedHandle)).bind(2, s(storedHandle.toLower())).bind(3, s(storedCode))
                .bind(4, avatar ? std::optional(s(*avatar)) : std::nullopt).bind(5, s(id)).run();
        } else {
            db->prepare("INSERT INTO users(id, handle, handle_key, invite_code, avatar, created_at) VALUES(?,?,?,?,?,?)")
                .bind(1, s(id)).bind(2, s(storedHandle)).bind(3, s(storedHandle.toLower())).bind(4, s(storedCode))
                .bind(5, avatar ? std::optional(s(*avatar)) : std::nullopt).bind(6, createdAt).run();
        }
        changed();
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

QJsonArray LeaderboardService::sendFriendRequest(const QJsonValue& body) {
    const QJsonObject o = requireObject(body);
    const QString from = requireId(o, QStringLiteral("fromUserId"));
    const QString text = requireString(o, QStringLiteral("handleOrInviteCode")).trimmed();
    if (text.isEmpty())
        throw ClientError(400, QStringLiteral("Type a handle or an invite code."));
    if (text.size() > maxHandleLength)
        throw ClientError(404, QStringLiteral("No user has that handle or invite code."));

    Lease db = lease();
    return db->transaction([&] {
        requireUser(*db, from);
        auto find = db->prepare("SELECT id FROM users WHERE handle_key = ? OR invite_code = ? LIMIT 1");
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
            db->prepare("INSERT OR IGNORE INTO requests(from_id, to_id, status, created_at) VALUES(?, ?, 'pending', ?)")
                .bind(1, s(from)).bind(2, s(to)).bind(3, m_clock()).run();
        }
        changed();
        return friendList(*db, from);
    });
}

QJsonArray LeaderboardService::respondToRequest(const QJsonValue& body) {
    const QJsonObject o = requireObject(body);
    const QString user = requireId(o, QStringLiteral("userId"));
    const QString friendAlias = requireId(o, QStringLiteral("friendId"));
    const QString status = requireString(o, QStringLiteral("status"));
    if (status != QStringLiteral("accepted") && status != QStringLiteral("declined"))
        throw ClientError(400, QStringLiteral("\"status\" must be accepted or declined."));

    Lease db = lease();
    return db->transaction([&] {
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
        changed();
        return friendList(*db, user);
    });
}

QJsonArray LeaderboardService::friends(const QString& userId) {
    const QString id = requireId(userId, QStringLiteral("The user id"));
    Lease db = lease();
    requireUser(*db, id);
    return friendList(*db, id);
}

QJsonObject LeaderboardService::uploadAggregates(const QJsonValue& body) {
    const QJsonObject o = requireObject(body);
    const QString user = requireId(o, QStringLiteral("userId"));
    requireString(o, QStringLiteral("handle"));
    const QJsonValue list = o.value(QStringLiteral("aggregates"));
    if (!list.isArray())
        throw ClientError(400, QStringLiteral("\"aggregates\" must be an array."));
    struct Row {
        QString app, timeframe;
        qint64 periodStart, tokens;
    };
    std::vector<Row> rows;
    for (const QJsonValue& item : list.toArray()) {
        if (!item.isObject())
            throw ClientError(400, QStringLiteral("Each aggregate must be an object."));
        const QJsonObject a = item.toObject();
        const QString app = requireString(a, QStringLiteral("app"));
        const QString timeframe = requireString(a, QStringLiteral("timeframe"));
        if (!codingAppFromRawValue(app) || !timeframeFromRawValue(timeframe))
            throw ClientError(400, QStringLiteral("Unknown app or timeframe in an aggregate."));
        const QDateTime periodStart = json::dateFromText(requireString(a, QStringLiteral("periodStart")));
        if (!periodStart.isValid())
            throw ClientError(400, QStringLiteral("\"periodStart\" must be a UTC date like 2025-01-02T03:04:05Z."));
        const QJsonValue tokens = a.value(QStringLiteral("tokens"));
        constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
        const qint64 count = tokens.isDouble() ? tokens.toInteger(sentinel) : sentinel;
        if (count == sentinel || count < 0)
            throw ClientError(400, QStringLiteral("\"tokens\" must be a whole number of at least 0."));
        rows.push_back({app, timeframe, periodStart.toSecsSinceEpoch(), count});
    }
    Lease db = lease();
    db->transaction([&] {
        requireUser(*db, user);
        for (const Row& row : rows) {
            db->prepare("INSERT INTO aggregates(user_id, app, timeframe, period_start, tokens) VALUES(?,?,?,?,?) "
                        "ON CONFLICT(user_id, app, timeframe) DO UPDATE SET period_start = excluded.period_start, "
                        "tokens = excluded.tokens")
                .bind(1, s(user)).bind(2, s(row.app)).bind(3, s(row.timeframe)).bind(4, row.periodStart)
                .bind(5, row.tokens).run();
        }
        changed();
    });
    return QJsonObject{{QStringLiteral("stored"), static_cast<qint64>(rows.size())}};
}

QByteArray LeaderboardService::leaderboard(const QString& userId, const QString& timeframeText) {
    const QString id = requireId(userId, QStringLiteral("The user id"));
    const auto timeframe = timeframeFromRawValue(timeframeText);
    if (!timeframe)
        throw ClientError(400, QStringLiteral("\"timeframe\" must be Today, Week or Month."));

    const qint64 now = m_clock();
    const QString cacheKey = id + QLatin1Char('/') + timeframeText;
    const std::uint64_t generation = m_generation.load();
    {
        std::lock_guard lock(m_cacheMutex);
        auto hit = m_boards.find(cacheKey);
        if (hit != m_boards.end() && hit->second.generation == generation && hit->second.expires > now)
            return hit->second.body;
    }

    struct Member {
        QString id, handle;
        std::optional<std::string> avatar;
        qint64 total = 0;
        QJsonObject breakdown;
    };
    std::vector<Member> members;
    {
        Lease db = lease();
        // The user and their accepted friends, each with the aggregates whose period is current.
        Statement& query = db->cached(
            "WITH members(id, handle, avatar) AS ("
            "  SELECT id, handle, avatar FROM users WHERE id = ?1 UNION ALL"
            "  SELECT u.id, u.handle, u.avatar FROM requests r JOIN users u"
            "  ON u.id = CASE WHEN r.from_id = ?1 THEN r.to_id ELSE r.from_id END"
            "  WHERE (r.from_id = ?1 OR r.to_id = ?1) AND r.status = 'accepted')"
            " SELECT m.id, m.handle, m.avatar, a.app, a.tokens FROM members m LEFT JOIN aggregates a"
            " ON a.user_id = m.id AND a.timeframe = ?2 AND a.period_start > ?3");
        query.bind(1, s(id)).bind(2, s(timeframeText)).bind(3, now - maxAgeSeconds(*timeframe));
        while (query.step()) {
            const QString memberId = q(query.text(0));
            if (members.empty() || members.back().id != memberId)
                members.push_back({memberId, q(query.text(1)), query.optionalText(2)});
            if (auto app = query.optionalText(3)) {
                Member& member = members.back();
                const qint64 tokens = query.integer(4);
                member.breakdown.insert(q(*app), tokens);
                member.total = tokens > INT64_MAX - member.total ? INT64_MAX : member.total + tokens;
            }
        }
    }
    if (members.empty() || members.front().id != id)
        throw ClientError(404, QStringLiteral("Unknown user."));

    std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        if (a.total != b.total)
            return a.total > b.total;
        return a.handle.toLower() < b.handle.toLower();
    });
    QJsonArray rows;
    qint64 rank = 0;
    for (const Member& member : members) {
        const bool self = member.id == id;
        QJsonObject row{{QStringLiteral("id"), self ? id : alias(id, member.id)},
                        {QStringLiteral("handle"), member.handle},
                        {QStringLiteral("totalTokens"), member.total},
                        {QStringLiteral("breakdown"), member.breakdown},
                        {QStringLiteral("isCurrentUser"), self},
                        {QStringLiteral("rank"), ++rank}};
        if (member.avatar)
            row.insert(QStringLiteral("avatarDataURL"), q(*member.avatar));
        rows.append(row);
    }
    const QByteArray body = QJsonDocument(rows).toJson(QJsonDocument::Compact);
    std::lock_guard lock(m_cacheMutex);
    if (m_boards.size() > maxCachedBoards)
        m_boards.clear();
    m_boards[cacheKey] = CachedBoard{generation, now + boardCacheSeconds, body};
    return body;
}

void LeaderboardService::changed() { ++m_generation; }

} // namespace burnboard::server
