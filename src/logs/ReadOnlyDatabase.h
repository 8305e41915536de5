#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace burnboard {

// A database another program writes, opened read-only: each read is one short snapshot
// (BEGIN ... COMMIT), and no lock is held between reads, so the writer's checkpoints go on.
class ReadOnlyDatabase {
public:
    explicit ReadOnlyDatabase(const std::string& path) {
        // Read-only, and no lock held between reads: the writer's checkpoints go on.
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
            return;
        }
        sqlite3_busy_timeout(m_db, 2000);
    }
    ~ReadOnlyDatabase() { sqlite3_close(m_db); }
    ReadOnlyDatabase(const ReadOnlyDatabase&) = delete;
    ReadOnlyDatabase& operator=(const ReadOnlyDatabase&) = delete;
    explicit operator bool() const { return m_db != nullptr; }
    sqlite3* get() const { return m_db; }

    bool hasColumn(const char* table, const char* column) const {
        sqlite3_stmt* statement = nullptr;
        const std::string sql = std::string("SELECT 1 FROM pragma_table_info('") + table + "') WHERE name = ?1";
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return false;
        sqlite3_bind_text(statement, 1, column, -1, SQLITE_STATIC);
        const bool found = sqlite3_step(statement) == SQLITE_ROW;
        sqlite3_finalize(statement);
        return found;
    }

    // Calls `onRow(statement)` for each row; false when the query fails.
    template <typename OnRow> bool each(const std::string& sql, std::int64_t from, OnRow&& onRow) const {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return false;
        sqlite3_bind_int64(statement, 1, from);
        int status;
        while ((status = sqlite3_step(statement)) == SQLITE_ROW)
            onRow(statement);
        sqlite3_finalize(statement);
        return status == SQLITE_DONE;
    }

private:
    sqlite3* m_db = nullptr;
};

inline std::string_view column(sqlite3_stmt* statement, int index) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    return bytes ? std::string_view(bytes, static_cast<size_t>(sqlite3_column_bytes(statement, index)))
                 : std::string_view();
}

} // namespace burnboard
