#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace burnboard::server {

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A transaction that lost to a concurrent one (a serialization failure, a deadlock, or a unique
// key taken meanwhile): running it again from the start decides it.
class ConflictError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// The database cannot be reached, or did not answer in time: the same request may succeed
// a little later.
class UnavailableError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// What one engine does for a prepared statement; see Statement.
class StatementEngine {
public:
    virtual ~StatementEngine() = default;
    virtual void bindText(int index, const std::string& text) = 0;
    virtual void bindInteger(int index, std::int64_t value) = 0;
    virtual void bindNull(int index) = 0;
    virtual void reset() = 0;
    virtual bool step() = 0;
    virtual bool isNull(int column) const = 0;
    virtual std::string text(int column) const = 0;
    virtual std::int64_t integer(int column) const = 0;
};

// A prepared statement. Placeholders are `?` or `?N`, numbered from 1 on every engine.
class Statement {
public:
    explicit Statement(std::unique_ptr<StatementEngine> engine) : m(std::move(engine)) {}

    Statement& bind(int index, const std::string& text) {
        m->bindText(index, text);
        return *this;
    }
    Statement& bind(int index, std::int64_t value) {
        m->bindInteger(index, value);
        return *this;
    }
    Statement& bindNull(int index) {
        m->bindNull(index);
        return *this;
    }
    Statement& bind(int index, const std::optional<std::string>& text) {
        return text ? bind(index, *text) : bindNull(index);
    }
    // Ready for new bindings.
    Statement& reset() {
        m->reset();
        return *this;
    }
    // True while a row is available.
    bool step() { return m->step(); }
    void run() {
        while (step()) {
        }
    }
    std::string text(int column) const { return m->text(column); }
    std::optional<std::string> optionalText(int column) const {
        return m->isNull(column) ? std::nullopt : std::optional(m->text(column));
    }
    std::int64_t integer(int column) const { return m->integer(column); }

private:
    std::unique_ptr<StatementEngine> m;
};

// One connection to the leaderboard's database: a SQLite file, or a PostgreSQL database that
// several servers share. SQL only through prepared statements.
class Database {
public:
    enum class Engine { sqlite, postgres };

    // `location` is a file path or a postgresql:// (postgres://) URI.
    static std::unique_ptr<Database> open(const std::string& location);
    static bool isPostgres(const std::string& location);
    // For messages: the location without any password in it.
    static std::string describe(const std::string& location);
    // True for PostgreSQL settings written as keyword=value, which --db does not take: as a
    // file name they would make a SQLite file named after them.
    static bool isPostgresKeywords(const std::string& location);
    // True when the location carries a password, which then shows in the process list.
    static bool hasPassword(const std::string& location);
    // A message about `location` without its password, even where the location cannot be read.
    static std::string withoutSecrets(std::string message, const std::string& location);

    virtual ~Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    virtual Engine engine() const = 0;
    // Statements separated by semicolons, without parameters.
    virtual void exec(const char* sql) = 0;
    Statement prepare(const char* sql) { return Statement(compile(sql, false)); }
    // A statement compiled once per connection and reset for each use; `sql` must be a literal.
    Statement& cached(const char* sql);
    // False once the connection is lost: it is not reused.
    virtual bool usable() const { return true; }

    // A transaction that sees and makes changes as if it ran alone, rolled back when the body
    // throws. A body that lost to a concurrent transaction runs again, so it must not have
    // effects outside the database that a second run would repeat.
    template <typename Body> auto transaction(Body&& body) {
        using Result = decltype(body());
        for (int attempt = 1;; ++attempt) {
            begin();
            try {
                if constexpr (std::is_void_v<Result>) {
                    body();
                    commit();
                    return;
                } else {
                    Result result = body();
                    commit();
                    return result;
                }
            } catch (const ConflictError&) {
                rollback();
                if (attempt == maxAttempts)
                    throw;
                pauseBeforeRetry(attempt);
            } catch (...) {
                rollback();
                throw;
            }
        }
    }

    // A transaction run while no other connection runs one for the same `key`: writes that
    // all read and change one user's requests queue instead of failing each other again and
    // again. The lock is taken before the transaction, so it sees what the last one wrote.
    template <typename Body> auto transactionFor(const std::string& key, Body&& body) {
        lockKey(key);
        struct Unlock {
            Database* db;
            const std::string& key;
            ~Unlock() { db->unlockKey(key); }
        } unlock{this, key};
        return transaction(std::forward<Body>(body));
    }

    // Runs `body` while no other server on this database runs one: for schema upgrades.
    template <typename Body> auto exclusively(Body&& body) {
        lockExclusive();
        struct Unlock {
            Database* db;
            ~Unlock() { db->unlockExclusive(); }
        } unlock{this};
        return body();
    }

protected:
    Database() = default;
    virtual std::unique_ptr<StatementEngine> compile(const char* sql, bool keep) = 0;
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0; // after a failure too: never throws
    virtual void lockExclusive() {}
    virtual void unlockExclusive() noexcept {}
    virtual void lockKey(const std::string&) {}
    virtual void unlockKey(const std::string&) noexcept {}
    // Engines free their statements before they close the connection.
    void dropStatements() { m_cache.clear(); }

public:
    static constexpr int maxAttempts = 30; // runs of a transaction that keeps losing

private:
    static void pauseBeforeRetry(int attempt);
    std::map<const char*, std::unique_ptr<Statement>> m_cache;
};

} // namespace burnboard::server
