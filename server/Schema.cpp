#include "Schema.h"

#include "LookAlikes.h"
#include "Queries.h"

#include "model/Handle.h"
#include "model/InviteCode.h"

#include <string>

namespace burnboard::server::Schema {

namespace {

struct Step {
    const char* sqlite;
    const char* postgres;
    void (*migrate)(Database&) = nullptr; // after the statements
};

// Handles are compared in one fully case-folded form ("ß" is "ss") instead of in lower
// case, and look-alikes by their skeleton. The oldest user keeps a key that two handles now
// share, the other its old one; an invite code that now spells another user's handle is
// drawn again, since a friend typing that handle would have reached the code's owner.
void foldHandleKeys(Database& db) {
    for (const auto& [id, handle, oldKey] : queries::usersByAge(db)) {
        const QString text = QString::fromStdString(handle);
        std::string key = Handle::key(text).toStdString();
        if (key != oldKey && queries::handleTaken(db, key, {}, id))
            key = oldKey;
        queries::setHandleKeys(db, id, key, skeleton(text));
    }
    for (const std::string& id : queries::usersWhoseCodeIsAHandle(db)) {
        for (;;) {
            const QString code = InviteCode::generate();
            if (!queries::inviteCodeTaken(db, code.toStdString(), code.toLower().toStdString(), id)) {
                queries::setInviteCode(db, id, code.toStdString());
                break;
            }
        }
    }
}

// Append only: a step, once released, never changes. Step 1 is the schema of the versions
// that kept no number, so it must also accept a database that already has its tables.
// PostgreSQL compares text byte by byte as SQLite does ("C"), so both order alike; its
// sequence counts writes, so that servers sharing the database know when a board changed.
const Step steps[] = {
    {R"(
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
)",
     R"(
CREATE TABLE IF NOT EXISTS settings(key TEXT COLLATE "C" PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users(
  id TEXT COLLATE "C" PRIMARY KEY,
  handle TEXT COLLATE "C" NOT NULL,
  handle_key TEXT COLLATE "C" NOT NULL UNIQUE,
  invite_code TEXT COLLATE "C" NOT NULL UNIQUE,
  avatar TEXT,
  created_at BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS requests(
  from_id TEXT COLLATE "C" NOT NULL REFERENCES users(id),
  to_id TEXT COLLATE "C" NOT NULL REFERENCES users(id),
  status TEXT COLLATE "C" NOT NULL,
  created_at BIGINT NOT NULL,
  PRIMARY KEY(from_id, to_id));
CREATE INDEX IF NOT EXISTS requests_to ON requests(to_id);
CREATE TABLE IF NOT EXISTS aggregates(
  user_id TEXT COLLATE "C" NOT NULL REFERENCES users(id),
  app TEXT COLLATE "C" NOT NULL,
  timeframe TEXT COLLATE "C" NOT NULL,
  period_start BIGINT NOT NULL,
  tokens BIGINT NOT NULL,
  PRIMARY KEY(user_id, app, timeframe));
CREATE SEQUENCE IF NOT EXISTS board_generation;
)"},
    {"ALTER TABLE users ADD COLUMN handle_skeleton TEXT;\n"
     "CREATE INDEX users_handle_skeleton ON users(handle_skeleton);\n",
     "ALTER TABLE users ADD COLUMN handle_skeleton TEXT COLLATE \"C\";\n"
     "CREATE INDEX users_handle_skeleton ON users(handle_skeleton);\n",
     foldHandleKeys},
    // One profile on several computers: totals per computer (those of a profile's only computer,
    // from before, under the empty id), the computers, and the codes that add one.
    {R"(
CREATE TABLE aggregates_by_device(
  user_id TEXT NOT NULL REFERENCES users(id),
  device_id TEXT NOT NULL,
  app TEXT NOT NULL,
  timeframe TEXT NOT NULL,
  period_start INTEGER NOT NULL,
  tokens INTEGER NOT NULL,
  PRIMARY KEY(user_id, device_id, app, timeframe));
INSERT INTO aggregates_by_device SELECT user_id, '', app, timeframe, period_start, tokens FROM aggregates;
DROP TABLE aggregates;
ALTER TABLE aggregates_by_device RENAME TO aggregates;
CREATE TABLE devices(
  user_id TEXT NOT NULL REFERENCES users(id),
  device_id TEXT NOT NULL,
  name TEXT NOT NULL,
  last_upload_at INTEGER NOT NULL,
  removed INTEGER NOT NULL,
  PRIMARY KEY(user_id, device_id));
CREATE TABLE transfer_codes(
  code_key TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  expires_at INTEGER NOT NULL);
CREATE INDEX transfer_codes_user ON transfer_codes(user_id);
)",
     R"(
CREATE TABLE aggregates_by_device(
  user_id TEXT COLLATE "C" NOT NULL REFERENCES users(id),
  device_id TEXT COLLATE "C" NOT NULL,
  app TEXT COLLATE "C" NOT NULL,
  timeframe TEXT COLLATE "C" NOT NULL,
  period_start BIGINT NOT NULL,
  tokens BIGINT NOT NULL,
  PRIMARY KEY(user_id, device_id, app, timeframe));
INSERT INTO aggregates_by_device SELECT user_id, '', app, timeframe, period_start, tokens FROM aggregates;
DROP TABLE aggregates;
ALTER TABLE aggregates_by_device RENAME TO aggregates;
CREATE TABLE devices(
  user_id TEXT COLLATE "C" NOT NULL REFERENCES users(id),
  device_id TEXT COLLATE "C" NOT NULL,
  name TEXT NOT NULL,
  last_upload_at BIGINT NOT NULL,
  removed INTEGER NOT NULL,
  PRIMARY KEY(user_id, device_id));
CREATE TABLE transfer_codes(
  code_key TEXT COLLATE "C" PRIMARY KEY,
  user_id TEXT COLLATE "C" NOT NULL REFERENCES users(id),
  expires_at BIGINT NOT NULL);
CREATE INDEX transfer_codes_user ON transfer_codes(user_id);
)"},
    // Each computer has a key of its own, kept as its hash. The profiles from before keys
    // are served without one until one of their computers takes a key.
    {R"(
ALTER TABLE devices ADD COLUMN key_hash TEXT;
CREATE UNIQUE INDEX devices_key ON devices(key_hash);
ALTER TABLE users ADD COLUMN keyless INTEGER NOT NULL DEFAULT 0;
UPDATE users SET keyless = 1;
)",
     R"(
ALTER TABLE devices ADD COLUMN key_hash TEXT COLLATE "C";
CREATE UNIQUE INDEX devices_key ON devices(key_hash);
ALTER TABLE users ADD COLUMN keyless INTEGER NOT NULL DEFAULT 0;
UPDATE users SET keyless = 1;
)"},
};

} // namespace

int latestVersion() { return static_cast<int>(std::size(steps)); }

int upgrade(Database& db) {
    return db.exclusively([&] {
        return db.transaction([&] {
            db.exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
            auto read = db.prepare("SELECT version FROM schema_version");
            const int current = read.step() ? static_cast<int>(read.integer(0)) : 0;
            read.reset();
            if (current > latestVersion())
                throw DatabaseError("the database has schema version " + std::to_string(current) +
                                    ", newer than this server knows (" + std::to_string(latestVersion()) +
                                    "); run a newer burnboard-server");
            for (int version = current + 1; version <= latestVersion(); ++version) {
                const Step& step = steps[version - 1];
                db.exec(db.engine() == Database::Engine::postgres ? step.postgres : step.sqlite);
                if (step.migrate)
                    step.migrate(db);
            }
            if (current == 0)
                db.prepare("INSERT INTO schema_version(version) VALUES(?)")
                    .bind(1, std::int64_t(latestVersion()))
                    .run();
            else if (current < latestVersion())
                db.prepare("UPDATE schema_version SET version = ?").bind(1, std::int64_t(latestVersion())).run();
            return latestVersion();
        });
    });
}

} // namespace burnboard::server::Schema
