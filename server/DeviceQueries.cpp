#include "DeviceQueries.h"

namespace burnboard::server::queries {

namespace {

std::int64_t computersOf(Database& db, const std::string& user) {
    Statement count = db.prepare("SELECT COUNT(*) FROM devices WHERE user_id = ? AND removed = 0");
    count.bind(1, user).step();
    const std::int64_t devices = count.integer(0);
    count.run();
    return devices;
}

// Keys are unique over every profile: one already given is nobody's to take again.
bool keyGiven(Database& db, const std::string& keyHash) {
    Statement used = db.prepare("SELECT 1 FROM devices WHERE key_hash = ?");
    const bool given = used.bind(1, keyHash).step();
    used.reset();
    return given;
}

// The totals of the versions before several computers are the first named computer's: the
// profile had no other. Its own uploads replace them.
void dropUnnamedTotals(Database& db, const std::string& user) {
    db.prepare("DELETE FROM aggregates WHERE user_id = ? AND device_id = ''").bind(1, user).run();
}

} // namespace

std::optional<User> userWithId(Database& db, const std::string& id) {
    Statement& find = db.cached(
        "SELECT id, handle, handle_key, handle_skeleton, invite_code, avatar, created_at FROM users WHERE id = ?");
    std::optional<User> user;
    if (find.bind(1, id).step())
        user = User{find.text(0), find.text(1),         find.text(2),   find.optionalText(3).value_or(std::string()),
                    find.text(4), find.optionalText(5), find.integer(6)};
    find.reset();
    return user;
}

void replaceTransferCode(Database& db, const std::string& user, const std::string& key, std::int64_t expires,
                         std::int64_t now) {
    db.prepare("DELETE FROM transfer_codes WHERE user_id = ?1 OR expires_at <= ?2").bind(1, user).bind(2, now).run();
    db.prepare("INSERT INTO transfer_codes(code_key, user_id, expires_at) VALUES(?,?,?)")
        .bind(1, key)
        .bind(2, user)
        .bind(3, expires)
        .run();
}

std::optional<User> takeTransferCode(Database& db, const std::string& key, std::int64_t now) {
    Statement take = db.prepare("DELETE FROM transfer_codes WHERE code_key = ?1 RETURNING user_id, expires_at");
    take.bind(1, key);
    if (!take.step())
        return std::nullopt;
    const std::string user = take.text(0);
    const std::int64_t expires = take.integer(1);
    take.run();
    if (expires <= now)
        return std::nullopt;
    return userWithId(db, user);
}

std::vector<Device> devicesOf(Database& db, const std::string& user) {
    Statement list = db.prepare("SELECT device_id, name, last_upload_at FROM devices WHERE user_id = ? AND removed = 0 "
                                "ORDER BY last_upload_at DESC, device_id");
    list.bind(1, user);
    std::vector<Device> devices;
    while (list.step())
        devices.push_back({list.text(0), list.text(1), list.integer(2)});
    return devices;
}

DeviceUpload noteUpload(Database& db, const std::string& user, const std::string& device, const std::string& name,
                        std::int64_t now, std::int64_t most) {
    Statement& known = db.cached("SELECT removed FROM devices WHERE user_id = ? AND device_id = ?");
    std::optional<bool> removed;
    if (known.bind(1, user).bind(2, device).step())
        removed = known.integer(0) != 0;
    known.reset();
    if (removed && *removed)
        return DeviceUpload::removed;
    if (removed) {
        db.cached("UPDATE devices SET last_upload_at = ? WHERE user_id = ? AND device_id = ?")
            .bind(1, now)
            .bind(2, user)
            .bind(3, device)
            .run();
        return DeviceUpload::counted;
    }
    if (computersOf(db, user) >= most)
        return DeviceUpload::tooMany;
    dropUnnamedTotals(db, user);
    db.prepare("INSERT INTO devices(user_id, device_id, name, last_upload_at, removed) VALUES(?,?,?,?,0)")
        .bind(1, user)
        .bind(2, device)
        .bind(3, name)
        .bind(4, now)
        .run();
    return DeviceUpload::counted;
}

bool renameDevice(Database& db, const std::string& user, const std::string& device, const std::string& name) {
    Statement rename =
        db.prepare("UPDATE devices SET name = ?1 WHERE user_id = ?2 AND device_id = ?3 AND removed = 0 RETURNING 1");
    rename.bind(1, name).bind(2, user).bind(3, device);
    const bool found = rename.step();
    rename.run();
    return found;
}

bool removeDevice(Database& db, const std::string& user, const std::string& device) {
    // Kept as a nameless mark with its key's hash: its requests are told it was removed, and it
    // cannot come back by uploading or by offering a key.
    Statement remove = db.prepare("UPDATE devices SET removed = 1, name = '' "
                                  "WHERE user_id = ?1 AND device_id = ?2 AND removed = 0 RETURNING 1");
    remove.bind(1, user).bind(2, device);
    const bool found = remove.step();
    remove.run();
    if (!found)
        return false;
    db.prepare("DELETE FROM aggregates WHERE user_id = ? AND device_id = ?").bind(1, user).bind(2, device).run();
    // A code made meanwhile would bring a computer back that the user just removed.
    db.prepare("DELETE FROM transfer_codes WHERE user_id = ?").bind(1, user).run();
    return true;
}

bool wasRemoved(Database& db, const std::string& user, const std::string& keyHash) {
    Statement find = db.prepare("SELECT 1 FROM devices WHERE key_hash = ? AND user_id = ? AND removed = 1");
    const bool removed = find.bind(1, keyHash).bind(2, user).step();
    find.reset();
    return removed;
}

std::optional<std::string> deviceWithKey(Database& db, const std::string& user, const std::string& keyHash) {
    Statement& find = db.cached("SELECT device_id FROM devices WHERE key_hash = ? AND user_id = ? AND removed = 0");
    std::optional<std::string> device;
    if (find.bind(1, keyHash).bind(2, user).step())
        device = find.text(0);
    find.reset();
    return device;
}

bool isKeyless(Database& db, const std::string& user) {
    Statement& find = db.cached("SELECT keyless FROM users WHERE id = ?");
    const bool keyless = find.bind(1, user).step() && find.integer(0) != 0;
    find.reset();
    return keyless;
}

void setKeyless(Database& db, const std::string& user, bool keyless) {
    db.prepare("UPDATE users SET keyless = ? WHERE id = ?").bind(1, std::int64_t(keyless)).bind(2, user).run();
}

std::optional<DeviceRow> deviceRow(Database& db, const std::string& user, const std::string& device) {
    Statement find = db.prepare("SELECT removed, CASE WHEN key_hash IS NULL THEN 0 ELSE 1 END FROM devices "
                                "WHERE user_id = ? AND device_id = ?");
    std::optional<DeviceRow> row;
    if (find.bind(1, user).bind(2, device).step())
        row = DeviceRow{device, find.integer(0) != 0, find.integer(1) != 0};
    find.reset();
    return row;
}

KeyGiven giveKey(Database& db, const std::string& user, const std::string& device, const std::string& name,
                 const std::string& keyHash, std::int64_t now, std::int64_t most) {
    if (const std::optional<DeviceRow> row = deviceRow(db, user, device)) {
        if (row->removed)
            return KeyGiven::removed;
        if (row->keyed)
            return deviceWithKey(db, user, keyHash) == device ? KeyGiven::sameKey : KeyGiven::taken;
        if (keyGiven(db, keyHash))
            return KeyGiven::taken;
        db.prepare("UPDATE devices SET key_hash = ? WHERE user_id = ? AND device_id = ?")
            .bind(1, keyHash)
            .bind(2, user)
            .bind(3, device)
            .run();
        return KeyGiven::given;
    }
    if (computersOf(db, user) >= most)
        return KeyGiven::tooMany;
    if (keyGiven(db, keyHash))
        return KeyGiven::taken;
    dropUnnamedTotals(db, user);
    db.prepare("INSERT INTO devices(user_id, device_id, name, last_upload_at, removed, key_hash) VALUES(?,?,?,?,0,?)")
        .bind(1, user)
        .bind(2, device)
        .bind(3, name)
        .bind(4, now)
        .bind(5, keyHash)
        .run();
    return KeyGiven::given;
}

} // namespace burnboard::server::queries
