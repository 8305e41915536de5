#include "Database.h"

#include "PostgresDatabase.h"
#include "SqliteDatabase.h"

#include <libpq-fe.h>

#include <chrono>
#include <random>
#include <thread>

namespace burnboard::server {

std::unique_ptr<Database> Database::open(const std::string& location) {
    if (isPostgres(location))
        return std::make_unique<PostgresDatabase>(location);
    return std::make_unique<SqliteDatabase>(location);
}

bool Database::isPostgres(const std::string& location) {
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

namespace {
// The URI's parts by name, or nothing when libpq cannot read it.
std::map<std::string, std::string> uriParts(const std::string& location) {
    std::map<std::string, std::string> parts;
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(location.c_str(), &error);
    PQfreemem(error);
    if (!options)
        return parts;
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (o->val && *o->val)
            parts[o->keyword] = o->val;
    PQconninfoFree(options);
    return parts;
}
} // namespace

std::string Database::describe(const std::string& location) {
    if (!isPostgres(location))
        return location;
    auto parts = uriParts(location);
    if (parts.empty())
        return "a PostgreSQL URI that cannot be read";
    const std::string host = parts.count("host") ? parts["host"] : "the local socket";
    return "PostgreSQL database " + (parts.count("dbname") ? parts["dbname"] : std::string("(default)")) + " on " +
           host + (parts.count("port") ? ":" + parts["port"] : std::string());
}

std::string Database::withoutSecrets(std::string message, const std::string& location) {
    if (!isPostgres(location))
        return message;
    auto parts = uriParts(location);
    if (parts.empty()) {
        // libpq quotes the part it could not read, which may be the password itself.
        std::string shown;
        bool quoted = false;
        for (char c : message) {
            if (c == '"') {
                shown += quoted ? "\"" : "\"…";
                quoted = !quoted;
            } else if (!quoted) {
                shown += c;
            }
        }
        return shown;
    }
    if (parts.count("password")) {
        const std::string& password = parts["password"];
        for (size_t at = message.find(password); !password.empty() && at != std::string::npos;
             at = message.find(password, at + 3))
            message.replace(at, password.size(), "***");
    }
    return message;
}

bool Database::isPostgresKeywords(const std::string& location) {
    return !isPostgres(location) && location.find('=') != std::string::npos && !uriParts(location).empty();
}

bool Database::hasPassword(const std::string& location) {
    return isPostgres(location) && uriParts(location).count("password") > 0;
}

Statement& Database::cached(const char* sql) {
    auto& slot = m_cache[sql];
    if (!slot)
        slot = std::make_unique<Statement>(compile(sql, true));
    return slot->reset();
}

void Database::pauseBeforeRetry(int attempt) {
    // Random and growing, so that the transactions that collided do not collide again.
    thread_local std::minstd_rand random{std::random_device{}()};
    const int most = std::min(attempt, 10) * 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + random() % most));
}

} // namespace burnboard::server
