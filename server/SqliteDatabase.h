#pragma once

#include "Database.h"

#include <sqlite3.h>

namespace burnboard::server {

// A SQLite file in WAL mode with full synchronous commits: a write that was acknowledged
// survives a crash. Writers take turns (BEGIN IMMEDIATE), so transactions never conflict.
class SqliteDatabase : public Database {
public:
    explicit SqliteDatabase(const std::string& path);
    ~SqliteDatabase() override;

    Engine engine() const override { return Engine::sqlite; }
    void exec(const char* sql) override;

protected:
    std::unique_ptr<StatementEngine> compile(const char* sql, bool keep) override;
    void begin() override { exec("BEGIN IMMEDIATE"); }
    void commit() override { exec("COMMIT"); }
    void rollback() noexcept override { sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); }

private:
    sqlite3* m_db = nullptr;
};

} // namespace burnboard::server
