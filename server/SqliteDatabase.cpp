/*
 * Runs SQL on one SQLite connection and turns failures into DatabaseError. The constructor opens
 * the file and sets the connection up; compile() then hands out prepared statements that borrow
 * its handle. A statement is bound, stepped while step() returns true, read column by column on
 * each row, and reset before it runs again. Statements have to be gone before the connection
 * closes, so the destructor drops them first.
 */
#include "SqliteDatabase.h"

#include <chrono>
#include <thread>

namespace burnboard::server {

namespace {

[[noreturn]] void fail(sqlite3* db, const char* what) {
    throw DatabaseError(std::string(what) + ": " + sqlite3_errmsg(db));
}

class SqliteStatement : public StatementEngine {
public:
    SqliteStatement(sqlite3* db, const char* sql) : m_db(db) {
        // A failed prepare leaves m_stmt null, so throwing here, where no destructor runs, leaks
        // nothing.
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            fail(db, sql);
    }
    ~SqliteStatement() override { sqlite3_finalize(m_stmt); }

    void bindText(int index, const std::string& text) override {
        // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's
        // string may go away before step().
        check(sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    }
    void bindInteger(int index, std::int64_t value) override { check(sqlite3_bind_int64(m_stmt, index, value)); }
    void bindNull(int index) override { check(sqlite3_bind_null(m_stmt, index)); }
    void reset() override {
        sqlite3_reset(m_stmt);
        // A reset alone keeps the old values; cleared, a parameter that is not bound again is
        // NULL.
        sqlite3_clear_bindings(m_stmt);
    }
    bool step() override {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail(m_db, "step");
    }
    // Columns count from 0. Ask this before text() or integer(): their conversions can make the
    // reported type undefined.
    bool isNull(int column) const override { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    std::string text(int column) const override {
        // The text is fetched before its length, since fetching may convert it. NULL becomes an
        // empty string here; isNull() tells the two apart.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return bytes ? std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column))) : std::string();
    }
    std::int64_t integer(int column) const override { return sqlite3_column_int64(m_stmt, column); }

private:
    void check(int status) {
        if (status != SQLITE_OK)
            fail(m_db, "bind");
    }
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace

SqliteDatabase::SqliteDatabase(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle, which holds the message and has to be closed
        // after the message is copied.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw DatabaseError("cannot open " + path + ": " + message);
    }
    sqlite3_busy_timeout(m_db, 10'000);
    try {
        // Turning a new database to WAL takes a lock the busy handler does not wait for:
        // servers starting together on one file take turns here.
        for (int attempt = 0;; ++attempt) {
            const int status = sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
            if (status == SQLITE_OK)
                break;
            // Other errors fail at once. A lock is retried after 1000 pauses of 10 ms at most,
            // about ten seconds.
            if ((status != SQLITE_BUSY && status != SQLITE_LOCKED) || attempt == 1000)
                fail(m_db, "PRAGMA journal_mode=WAL");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        exec("PRAGMA synchronous=FULL");
        exec("PRAGMA foreign_keys=ON");
    } catch (...) {
        sqlite3_close(m_db); // no destructor runs for a constructor that throws
        throw;
    }
}

SqliteDatabase::~SqliteDatabase() {
    dropStatements();
    sqlite3_close(m_db);
}

void SqliteDatabase::exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw DatabaseError(std::string(sql) + ": " + message);
    }
}

std::unique_ptr<StatementEngine> SqliteDatabase::compile(const char* sql, bool) {
    return std::make_unique<SqliteStatement>(m_db, sql);
}

} // namespace burnboard::server
