// Codex's token_count lines: Codex writes them, and Claude Code's saved tool output quotes them.
#pragma once

#include "generated_logs.h"

#include <algorithm>

namespace generated {

// Cached input and cache writes are parts of the input, reasoning a part of the output.
struct CodexUsage {
    int64_t input = 0, cached = 0, output = 0, reasoning = 0, total = 0, cacheWrite = -1; // -1: not written
    CodexUsage& operator+=(const CodexUsage& u) {
        input += u.input, cached += u.cached, output += u.output, reasoning += u.reasoning, total += u.total;
        if (u.cacheWrite >= 0)
            cacheWrite = std::max<int64_t>(cacheWrite, 0) + u.cacheWrite;
        return *this;
    }
};

inline std::string codexUsage(const CodexUsage& u) {
    return R"({"input_tokens":)" + n(u.input) + R"(,"cached_input_tokens":)" + n(u.cached) +
           (u.cacheWrite >= 0 ? R"(,"cache_write_input_tokens":)" + n(u.cacheWrite) : std::string()) +
           R"(,"output_tokens":)" + n(u.output) + R"(,"reasoning_output_tokens":)" + n(u.reasoning) +
           R"(,"total_tokens":)" + n(u.total) + "}";
}

inline std::string rateLimits(Rng& rng) {
    return R"({"primary":{"used_percent":)" + n(rng.below(90)) +
           R"(.0,"window_minutes":300,"resets_at":1777000000},"secondary":{"used_percent":)" + n(rng.below(60)) +
           R"(.0,"window_minutes":10080,"resets_at":1777500000}})";
}

inline std::string tokenCount(int64_t ms, const CodexUsage& total, const CodexUsage& last, Rng& rng) {
    return R"({"timestamp":")" + iso(ms) +
           R"(","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":)" + codexUsage(total) +
           R"(,"last_token_usage":)" + codexUsage(last) + R"(,"model_context_window":272000},"rate_limits":)" +
           rateLimits(rng) + "}}";
}

} // namespace generated
