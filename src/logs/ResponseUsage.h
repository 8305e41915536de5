#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace burnboard {

// What names one model response across files: copies of a response (a resumed session, a
// sub-agent's lines copied into its parent, an archived copy) carry the same key.
struct ResponseKey {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    bool operator==(const ResponseKey&) const = default;
    explicit operator bool() const { return high != 0 || low != 0; }
};

// Builds a key from the texts and numbers that name a response.
class ResponseKeyBuilder {
public:
    ResponseKeyBuilder& add(std::string_view text);
    ResponseKeyBuilder& add(std::int64_t number);
    ResponseKey key() const;

private:
    std::uint64_t m_a = 0x9e3779b97f4a7c15ull;
    std::uint64_t m_b = 0xc2b2ae3d27d4eb4full;
};

// One response's tokens as a log line tells them. Lines without a key each count.
struct ResponseUsage {
    ResponseKey key;
    std::int64_t msecs = 0;
    std::int64_t tokens = 0;
};

// The line that counts for each response, over lines added in any number of steps: the one
// with the most tokens, dated by that line (the earliest of equals), so the result does not
// depend on the order of the steps. Keyless lines each count. The order of first appearance
// stays.
class ResponseTally {
public:
    // The position of the entry the line added or changed, or none when it changed nothing.
    std::optional<size_t> add(const ResponseUsage& usage);
    void clear();
    const std::vector<ResponseUsage>& responses() const { return m_kept; }

private:
    void rehash(size_t capacity);

    std::vector<ResponseUsage> m_kept;
    std::vector<std::uint32_t> m_table; // open addressing: kept position + 1, 0 for empty
};

} // namespace burnboard
