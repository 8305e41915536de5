#include "DatabasePool.h"

#include "ClientError.h"

namespace burnboard::server {

DatabasePool::DatabasePool(std::string location, std::size_t maxOpen, std::chrono::seconds wait)
    : m_location(std::move(location)), m_maxOpen(maxOpen), m_wait(wait) {}

DatabasePool::Lease::~Lease() {
    if (!m_pool)
        return;
    std::lock_guard lock(m_pool->m_mutex);
    if (m_db && m_db->usable())
        m_pool->m_idle.push_back(std::move(m_db));
    else
        --m_pool->m_open; // a lost connection is replaced by a new one
    m_pool->m_free.notify_one();
}

DatabasePool::Lease DatabasePool::lease() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_free.wait_for(lock, m_wait, [&] { return !m_idle.empty() || m_maxOpen == 0 || m_open < m_maxOpen; }))
            throw ClientError(503, QString::fromUtf8(busyMessage.data(), qsizetype(busyMessage.size())));
        if (m_idle.empty())
            break;
        auto db = std::move(m_idle.back());
        m_idle.pop_back();
        if (db->usable())
            return Lease(this, std::move(db));
        --m_open; // closed by the database meanwhile
    }
    ++m_open;
    lock.unlock();
    try {
        return Lease(this, Database::open(m_location));
    } catch (...) {
        lock.lock();
        --m_open;
        m_free.notify_one();
        throw;
    }
}

} // namespace burnboard::server
