#pragma once

#include "Database.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace burnboard::server {

// Connections to one database, a connection per concurrent request, kept for reuse. At most
// `maxOpen` are open at once (0: no limit); a request waits for one a while, then gets 503.
class DatabasePool {
public:
    DatabasePool(std::string location, std::size_t maxOpen, std::chrono::seconds wait = std::chrono::seconds(10));

    // A connection, given back when the lease ends: to the pool while it is usable, or
    // replaced by a new one later.
    class Lease {
    public:
        Lease(DatabasePool* pool, std::unique_ptr<Database> db) : m_pool(pool), m_db(std::move(db)) {}
        Lease(Lease&& other) noexcept : m_pool(std::exchange(other.m_pool, nullptr)), m_db(std::move(other.m_db)) {}
        ~Lease();
        Database* operator->() { return m_db.get(); }
        Database& operator*() { return *m_db; }

    private:
        DatabasePool* m_pool;
        std::unique_ptr<Database> m_db;
    };
    Lease lease();

private:
    std::string m_location;
    std::size_t m_maxOpen;
    std::chrono::seconds m_wait;
    std::mutex m_mutex;
    std::condition_variable m_free;
    std::vector<std::unique_ptr<Database>> m_idle;
    std::size_t m_open = 0;
};

} // namespace burnboard::server
