#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace burnboard::server {

// A leaderboard answer: its JSON text and the entity tag of that text.
struct Board {
    QByteArray body;
    QByteArray etag; // quoted, as the header carries it
    static Board of(QByteArray body);
};

// Leaderboard answers kept until they may have changed, bounded in bytes: the least recently
// used go first, expired ones as they are met, and outdated ones when asked for.
class BoardCache {
public:
    explicit BoardCache(size_t maxBytes) : m_maxBytes(maxBytes) {}

    // The board stored under `key` for this generation, if it has not expired by `now`.
    std::optional<Board> find(const QString& key, std::uint64_t generation, qint64 now);
    void store(const QString& key, std::uint64_t generation, qint64 expires, const Board& board, qint64 now);
    size_t bytes() const;
    size_t size() const;

private:
    struct Entry {
        QString key;
        std::uint64_t generation;
        qint64 expires;
        Board board;
    };
    static size_t cost(const Entry& entry);
    void erase(std::list<Entry>::iterator entry);

    const size_t m_maxBytes;
    mutable std::mutex m_mutex;
    std::list<Entry> m_recent; // most recently used first
    std::unordered_map<QString, std::list<Entry>::iterator> m_index;
    size_t m_bytes = 0;
};

} // namespace burnboard::server
