#include "ResponseUsage.h"

#include <algorithm>
#include <cstring>

namespace burnboard {

namespace {

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x;
}

} // namespace

ResponseKeyBuilder& ResponseKeyBuilder::add(std::string_view text) {
    // Two independent 64-bit hashes: a collision would merge two responses, so 128 bits.
    std::uint64_t a = m_a ^ text.size(), b = m_b + text.size();
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        a = mix(a ^ word);
        b = mix(b + word * 0x9fb21c651e98df25ull);
    }
    std::uint64_t tail = 0;
    if (i < text.size())
        std::memcpy(&tail, text.data() + i, text.size() - i);
    m_a = mix(a ^ tail ^ 0xff51afd7ed558ccdull);
    m_b = mix(b + tail + 0xc4ceb9fe1a85ec53ull);
    return *this;
}

ResponseKeyBuilder& ResponseKeyBuilder::add(std::int64_t number) {
    m_a = mix(m_a ^ static_cast<std::uint64_t>(number) ^ 0x2545f4914f6cdd1dull);
    m_b = mix(m_b + static_cast<std::uint64_t>(number) * 0x9e3779b97f4a7c15ull);
    return *this;
}

ResponseKey ResponseKeyBuilder::key() const {
    ResponseKey key{m_a, m_b};
    if (!key)
        key.low = 1; // zero means "no key"
    return key;
}

void ResponseTally::clear() {
    m_kept.clear();
    m_table.clear();
}

void ResponseTally::rehash(size_t capacity) {
    m_table.assign(capacity, 0);
    for (size_t i = 0; i < m_kept.size(); ++i) {
        if (!m_kept[i].key)
            continue;
        size_t slot = m_kept[i].key.low & (capacity - 1);
        while (m_table[slot])
            slot = (slot + 1) & (capacity - 1);
        m_table[slot] = static_cast<std::uint32_t>(i + 1);
    }
}

std::optional<size_t> ResponseTally::add(const ResponseUsage& usage) {
    if (!usage.key) {
        m_kept.push_back(usage);
        return m_kept.size() - 1;
    }
    if ((m_kept.size() + 1) * 2 > m_table.size())
        rehash(std::max<size_t>(16, m_table.size() * 2));
    const size_t mask = m_table.size() - 1;
    size_t slot = usage.key.low & mask;
    while (const std::uint32_t taken = m_table[slot]) {
        ResponseUsage& other = m_kept[taken - 1];
        if (other.key == usage.key) {
            if (usage.tokens > other.tokens || (usage.tokens == other.tokens && usage.msecs < other.msecs)) {
                other.tokens = usage.tokens;
                other.msecs = usage.msecs;
                return taken - 1;
            }
            return std::nullopt;
        }
        slot = (slot + 1) & mask;
    }
    m_table[slot] = static_cast<std::uint32_t>(m_kept.size() + 1);
    m_kept.push_back(usage);
    return m_kept.size() - 1;
}

} // namespace burnboard
