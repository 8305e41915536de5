#include "ResponseUsage.h"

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

void keepLargestPerResponse(std::vector<ResponseUsage>& usages) {
    // Open addressing over positions of kept entries.
    size_t capacity = 16;
    while (capacity < usages.size() * 2)
        capacity <<= 1;
    std::vector<std::uint32_t> table(capacity, 0); // kept position + 1, 0 for empty
    size_t kept = 0;
    for (size_t i = 0; i < usages.size(); ++i) {
        const ResponseUsage usage = usages[i];
        if (!usage.key) {
            usages[kept++] = usage;
            continue;
        }
        size_t slot = usage.key.low & (capacity - 1);
        bool merged = false;
        while (const std::uint32_t taken = table[slot]) {
            ResponseUsage& other = usages[taken - 1];
            if (other.key == usage.key) {
                if (usage.tokens > other.tokens || (usage.tokens == other.tokens && usage.msecs < other.msecs)) {
                    other.tokens = usage.tokens;
                    other.msecs = usage.msecs;
                }
                merged = true;
                break;
            }
            slot = (slot + 1) & (capacity - 1);
        }
        if (merged)
            continue;
        table[slot] = static_cast<std::uint32_t>(kept + 1);
        usages[kept++] = usage;
    }
    usages.resize(kept);
}

} // namespace burnboard
