#pragma once

#include "Database.h"

#include <libpq-fe.h>

#include <string>

namespace burnboard::server {

// One connection to a PostgreSQL database that several servers may share. Transactions are
// serializable: one that loses to a concurrent one fails and runs again, so every server
// sees the same outcome as if they had run one after another.
class PostgresDatabase : public Database {
public:
    explicit PostgresDatabase(const std::string& uri);
    ~PostgresDatabase() override;

    Engine engine() const override { return Engine::postgres; }
    void exec(const char* sql) override;
    bool usable() const override;

    // `?` and `?N` placeholders as $N, outside quoted text; `count` is how many there are.
    static std::string numberedPlaceholders(const char* sql, int* count = nullptr);

protected:
    std::unique_ptr<StatementEngine> compile(const char* sql, bool keep) override;
    void begin() override { exec("BEGIN ISOLATION LEVEL SERIALIZABLE"); }
    void commit() override;
    void rollback() noexcept override;
    void lockExclusive() override;
    void unlockExclusive() noexcept override;
    void lockKey(const std::string& key) override;
    void unlockKey(const std::string& key) noexcept override;

private:
    PGconn* m_conn = nullptr;
    int m_prepared = 0;
};

} // namespace burnboard::server
