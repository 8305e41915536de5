#include "Queries.h"

namespace burnboard::server::queries {

std::optional<std::string> setting(Database& db, const std::string& key) {
    auto read = db.prepare("SELECT value FROM settings WHERE key = ?");
    if (!read.bind(1, key).step())
        return std::nullopt;
    return read.text(0);
}

void addSetting(Database& db, const std::string& key, const std::string& value) {
    db.prepare("INSERT INTO settings(key, value) VALUES(?, ?)").bind(1, key).bind(2, value).run();
}

std::uint64_t writeCount(Database& db) {
    if (db.engine() != Database::Engine::postgres)
        return 0; // one server per file: it counts its own writes
    Statement& read = db.cached("SELECT last_value + CASE WHEN is_called THEN 1 ELSE 0 END FROM board_generation");
    read.step();
    const auto count = static_cast<std::uint64_t>(read.integer(0));
    read.reset();
    return count;
}

void countWrite(Database& db) {
    if (db.engine() == Database::Engine::postgres)
        db.cached("SELECT nextval('board_generation')").run();
}

bool userExists(Database& db, const std::string& id) {
    Statement& find = db.cached("SELECT 1 FROM users WHERE id = ?");
    const bool found = find.bind(1, id).step();
    find.reset();
    return found;
}

bool handleTaken(Database& db, const std::string& key, const std::string& code, const std::string& id) {
    Statement& check = db.cached("SELECT 1 FROM users WHERE (handle_key = ?1 OR invite_code = ?2) AND id <> ?3");
    const bool taken = check.bind(1, key).bind(2, code).bind(3, id).step();
    check.reset();
    return taken;
}

bool skeletonTaken(Database& db, const std::string& skeleton, const std::string& id) {
    Statement& check = db.cached("SELECT 1 FROM users WHERE handle_skeleton = ?1 AND id <> ?2");
    const bool taken = check.bind(1, skeleton).bind(2, id).step();
    check.reset();
    return taken;
}

std::vector<std::array<std::string, 3>> usersByAge(Database& db) {
    auto read = db.prepare("SELECT id, handle, handle_key FROM users ORDER BY created_at, id");
    std::vector<std::array<std::string, 3>> users;
    while (read.step())
        users.push_back({read.text(0), read.text(1), read.text(2)});
    return users;
}

void setHandleKeys(Database& db, const std::string& id, const std::string& key, const std::string& skeleton) {
    db.prepare("UPDATE users SET handle_key = ?, handle_skeleton = ? WHERE id = ?")
        .bind(1, key)
        .bind(2, skeleton)
        .bind(3, id)
        .run();
}

std::vector<std::string> usersWhoseCodeIsAHandle(Database& db) {
    auto read = db.prepare("SELECT u.id FROM users u JOIN users h ON h.handle_key = lower(u.invite_code) "
                           "AND h.id <> u.id ORDER BY u.created_at, u.id");
    std::vector<std::string> ids;
    while (read.step())
        ids.push_back(read.text(0));
    return ids;
}

void setInviteCode(Database& db, const std::string& id, const std::string& code) {
    db.prepare("UPDATE users SET invite_code = ? WHERE id = ?").bind(1, code).bind(2, id).run();
}

bool inviteCodeTaken(Database& db, const std::string& code, const std::string& key, const std::string& id) {
    Statement& check = db.cached("SELECT 1 FROM users WHERE (invite_code = ?1 OR handle_key = ?2) AND id <> ?3");
    const bool taken = check.bind(1, code).bind(2, key).bind(3, id).step();
    check.reset();
    return taken;
}

std::optional<std::int64_t> userCreatedAt(Database& db, const std::string& id) {
    auto read = db.prepare("SELECT created_at FROM users WHERE id = ?");
    if (!read.bind(1, id).step())
        return std::nullopt;
    return read.integer(0);
}

void addUser(Database& db, const User& user) {
    db.prepare("INSERT INTO users(id, handle, handle_key, handle_skeleton, invite_code, avatar, created_at) "
               "VALUES(?,?,?,?,?,?,?)")
        .bind(1, user.id)
        .bind(2, user.handle)
        .bind(3, user.handleKey)
        .bind(4, user.handleSkeleton)
        .bind(5, user.inviteCode)
        .bind(6, user.avatar)
        .bind(7, user.createdAt)
        .run();
}

void updateUser(Database& db, const User& user) {
    db.prepare("UPDATE users SET handle = ?, handle_key = ?, handle_skeleton = ?, invite_code = ?, avatar = ? "
               "WHERE id = ?")
        .bind(1, user.handle)
        .bind(2, user.handleKey)
        .bind(3, user.handleSkeleton)
        .bind(4, user.inviteCode)
        .bind(5, user.avatar)
        .bind(6, user.id)
        .run();
}

std::optional<std::string> handleWithInviteCode(Database& db, const std::string& code) {
    Statement& find = db.cached("SELECT handle FROM users WHERE invite_code = ?");
    if (!find.bind(1, code).step())
        return std::nullopt;
    std::string handle = find.text(0);
    find.reset(); // a statement left on a row keeps the pooled connection's read snapshot
    return handle;
}

std::optional<std::string> userNamed(Database& db, const std::string& key, const std::string& code) {
    auto find = db.prepare("SELECT id FROM users WHERE handle_key = ?1 OR invite_code = ?2 "
                           "ORDER BY invite_code = ?2 DESC, created_at LIMIT 1");
    if (!find.bind(1, key).bind(2, code).step())
        return std::nullopt;
    return find.text(0);
}

std::optional<std::string> requestStatus(Database& db, const std::string& from, const std::string& to) {
    auto read = db.prepare("SELECT status FROM requests WHERE from_id = ? AND to_id = ?");
    if (!read.bind(1, from).bind(2, to).step())
        return std::nullopt;
    return read.text(0);
}

void setRequestStatus(Database& db, const std::string& from, const std::string& to, const std::string& status) {
    db.prepare("UPDATE requests SET status = ? WHERE from_id = ? AND to_id = ?")
        .bind(1, status)
        .bind(2, from)
        .bind(3, to)
        .run();
}

std::int64_t pendingRequestsTo(Database& db, const std::string& to) {
    auto count = db.prepare("SELECT count(*) FROM requests WHERE to_id = ? AND status = 'pending'");
    count.bind(1, to).step();
    return count.integer(0);
}

std::int64_t friendCount(Database& db, const std::string& id) {
    auto count = db.prepare("SELECT count(*) FROM requests WHERE (from_id = ?1 OR to_id = ?1) AND status = 'accepted'");
    count.bind(1, id).step();
    return count.integer(0);
}

void addRequest(Database& db, const std::string& from, const std::string& to, const std::string& status,
                std::int64_t createdAt) {
    db.cached("INSERT INTO requests(from_id, to_id, status, created_at) VALUES(?, ?, ?, ?) ON CONFLICT DO NOTHING")
        .bind(1, from)
        .bind(2, to)
        .bind(3, status)
        .bind(4, createdAt)
        .run();
}

std::vector<std::string> pendingSendersTo(Database& db, const std::string& to) {
    auto rows = db.prepare("SELECT from_id FROM requests WHERE to_id = ? AND status = 'pending'");
    rows.bind(1, to);
    std::vector<std::string> senders;
    while (rows.step())
        senders.push_back(rows.text(0));
    return senders;
}

std::int64_t declinePendingTo(Database& db, const std::string& to) {
    auto count = db.prepare("SELECT count(*) FROM requests WHERE to_id = ? AND status = 'pending'");
    count.bind(1, to).step();
    const std::int64_t pending = count.integer(0);
    count.reset();
    db.prepare("UPDATE requests SET status = 'declined' WHERE to_id = ? AND status = 'pending'").bind(1, to).run();
    return pending;
}

std::vector<Friend> friendsOf(Database& db, const std::string& id) {
    auto rows = db.prepare("SELECT r.from_id, r.status, u.id, u.handle, u.invite_code, u.avatar FROM requests r "
                           "JOIN users u ON u.id = CASE WHEN r.from_id = ?1 THEN r.to_id ELSE r.from_id END "
                           "WHERE (r.from_id = ?1 OR r.to_id = ?1) AND r.status <> 'declined' "
                           "ORDER BY r.created_at, u.handle_key");
    rows.bind(1, id);
    std::vector<Friend> list;
    while (rows.step())
        list.push_back(
            {rows.text(0) == id, rows.text(1), rows.text(2), rows.text(3), rows.text(4), rows.optionalText(5)});
    return list;
}

void removeRequest(Database& db, const std::string& a, const std::string& b) {
    db.prepare("DELETE FROM requests WHERE (from_id = ?1 AND to_id = ?2) OR (from_id = ?2 AND to_id = ?1)")
        .bind(1, a)
        .bind(2, b)
        .run();
}

bool putAggregate(Database& db, const std::string& user, const std::string& device, const std::string& app,
                  const std::string& timeframe, std::int64_t periodStart, std::int64_t tokens) {
    Statement& kept = db.cached("SELECT period_start, tokens FROM aggregates WHERE user_id = ? AND device_id = ? AND "
                                "app = ? AND timeframe = ?");
    if (kept.bind(1, user).bind(2, device).bind(3, app).bind(4, timeframe).step() && kept.integer(0) == periodStart &&
        kept.integer(1) == tokens) {
        kept.reset();
        return false;
    }
    kept.reset();
    db.cached("INSERT INTO aggregates(user_id, device_id, app, timeframe, period_start, tokens) VALUES(?,?,?,?,?,?) "
              "ON CONFLICT(user_id, device_id, app, timeframe) DO UPDATE SET period_start = excluded.period_start, "
              "tokens = excluded.tokens")
        .bind(1, user)
        .bind(2, device)
        .bind(3, app)
        .bind(4, timeframe)
        .bind(5, periodStart)
        .bind(6, tokens)
        .run();
    return true;
}

std::vector<std::string> acceptedFriends(Database& db, const std::string& user) {
    Statement& query = db.cached("SELECT CASE WHEN from_id = ?1 THEN to_id ELSE from_id END FROM requests"
                                 " WHERE (from_id = ?1 OR to_id = ?1) AND status = 'accepted'");
    query.bind(1, user);
    std::vector<std::string> ids;
    while (query.step())
        ids.push_back(query.text(0));
    query.reset();
    return ids;
}

void pruneAssistants(Database& db, const std::string& user, const std::string& device, std::int64_t perComputer,
                     std::int64_t perProfile) {
    db.cached("DELETE FROM aggregates WHERE user_id = ?1 AND device_id = ?2 AND app IN ("
              " SELECT app FROM (SELECT app, ROW_NUMBER() OVER (ORDER BY MAX(period_start) DESC, app) AS place"
              " FROM aggregates WHERE user_id = ?1 AND device_id = ?2 GROUP BY app) AS ranked WHERE place > ?3)")
        .bind(1, user)
        .bind(2, device)
        .bind(3, perComputer)
        .run();
    db.cached("DELETE FROM aggregates WHERE user_id = ?1 AND app IN ("
              " SELECT app FROM (SELECT app, ROW_NUMBER() OVER (ORDER BY MAX(period_start) DESC, app) AS place"
              " FROM aggregates WHERE user_id = ?1 GROUP BY app) AS ranked WHERE place > ?2)")
        .bind(1, user)
        .bind(2, perProfile)
        .run();
}

void boardOf(Database& db, const std::string& id, const std::string& timeframe, std::int64_t after,
             const std::function<void(const BoardRow&)>& row) {
    // A member's rows come together, the user's first.
    Statement& query = db.cached(
        "WITH members(id, handle, avatar, other) AS ("
        "  SELECT id, handle, avatar, 0 FROM users WHERE id = ?1 UNION ALL"
        "  SELECT u.id, u.handle, u.avatar, 1 FROM requests r JOIN users u"
        "  ON u.id = CASE WHEN r.from_id = ?1 THEN r.to_id ELSE r.from_id END"
        "  WHERE (r.from_id = ?1 OR r.to_id = ?1) AND r.status = 'accepted')"
        " SELECT m.id, m.handle, m.avatar, a.app, a.tokens, a.period_start FROM members m LEFT JOIN aggregates a"
        " ON a.user_id = m.id AND a.timeframe = ?2 AND a.period_start > ?3 ORDER BY m.other, m.id");
    query.bind(1, id).bind(2, timeframe).bind(3, after);
    while (query.step()) {
        const std::string member = query.text(0), handle = query.text(1);
        const std::optional<std::string> avatar = query.optionalText(2), app = query.optionalText(3);
        row({member, handle, avatar, app, app ? query.integer(4) : 0, app ? query.integer(5) : 0});
    }
    query.reset();
}

} // namespace burnboard::server::queries
