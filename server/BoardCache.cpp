#include "BoardCache.h"

#include <QCryptographicHash>

namespace burnboard::server {

Board Board::of(QByteArray body) {
    // The text's own digest: equal boards have equal tags, whichever server made them and
    // however often it restarted.
    const QByteArray digest = QCryptographicHash::hash(body, QCryptographicHash::Sha256).left(16).toHex();
    return {std::move(body), '"' + digest + '"'};
}

size_t BoardCache::cost(const Entry& entry) {
    // The body, the key twice (list and index) and a rough allowance for the nodes.
    return static_cast<size_t>(entry.board.body.size() + entry.board.etag.size()) +
           4 * static_cast<size_t>(entry.key.size()) + 128;
}

void BoardCache::erase(std::list<Entry>::iterator entry) {
    m_bytes -= cost(*entry);
    m_index.erase(entry->key);
    m_recent.erase(entry);
}

std::optional<Board> BoardCache::find(const QString& key, std::uint64_t generation, qint64 now) {
    std::lock_guard lock(m_mutex);
    auto hit = m_index.find(key);
    if (hit == m_index.end())
        return std::nullopt;
    auto entry = hit->second;
    if (entry->generation != generation || entry->expires <= now) {
        erase(entry);
        return std::nullopt;
    }
    m_recent.splice(m_recent.begin(), m_recent, entry);
    return entry->board;
}

void BoardCache::store(const QString& key, std::uint64_t generation, qint64 expires, const Board& board, qint64 now) {
    std::lock_guard lock(m_mutex);
    if (auto old = m_index.find(key); old != m_index.end())
        erase(old->second);
    Entry entry{key, generation, expires, board};
    if (cost(entry) > m_maxBytes)
        return;
    // The oldest entries sit at the back; expired ones go whatever the budget. Generations
    // are a board's own (its viewer's writes count in it), so another's says nothing of it.
    while (!m_recent.empty() && (m_bytes + cost(entry) > m_maxBytes || m_recent.back().expires <= now))
        erase(std::prev(m_recent.end()));
    m_bytes += cost(entry);
    m_recent.push_front(std::move(entry));
    m_index.emplace(key, m_recent.begin());
}

size_t BoardCache::bytes() const {
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

size_t BoardCache::size() const {
    std::lock_guard lock(m_mutex);
    return m_index.size();
}

} // namespace burnboard::server
