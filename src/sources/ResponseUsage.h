#pragma once

#include <cstdint>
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

// Of the lines of one response, the one with the most tokens counts, dated by that line
// (the earliest of equals). Keyless lines pass through. The order of first appearance stays.
void keepLargestPerResponse(std::vector<ResponseUsage>& usages);

} // namespace burnboard
