#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace burnboard::server {

// A token bucket per client address: `burst` actions at once, refilled at `perHour`.
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    RateLimiter(double perHour, double burst) : m_perSecond(perHour / 3600.0), m_burst(burst) {}

    // False when `client` has used up its allowance; a zero rate means no limit.
    bool take(const std::string& client, Clock::time_point now = Clock::now());

private:
    struct Bucket {
        double tokens;
        Clock::time_point updated;
    };
    const double m_perSecond;
    const double m_burst;
    std::mutex m_mutex;
    std::unordered_map<std::string, Bucket> m_buckets;
};

} // namespace burnboard::server
