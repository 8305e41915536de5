#include "RateLimiter.h"

#include <algorithm>
#include <vector>

namespace burnboard::server {

namespace {
constexpr size_t maxTrackedClients = 100'000;
}

bool RateLimiter::take(const std::string& client, Clock::time_point now) {
    if (m_perSecond <= 0)
        return true;
    std::lock_guard lock(m_mutex);
    const auto refilled = [&](const Bucket& bucket) {
        const double seconds = std::chrono::duration<double>(now - bucket.updated).count();
        return std::min(m_burst, bucket.tokens + seconds * m_perSecond);
    };
    if (m_buckets.size() >= maxTrackedClients) {
        // Full buckets say nothing a new bucket would not; forget them so memory stays bounded.
        std::erase_if(m_buckets, [&](const auto& item) { return refilled(item.second) >= m_burst; });
        // Still full (many addresses at once): the longest unused go, rather than refusing
        // everyone, which is what a flood of addresses would want.
        if (m_buckets.size() >= maxTrackedClients) {
            std::vector<Clock::time_point> times;
            times.reserve(m_buckets.size());
            for (const auto& [key, bucket] : m_buckets)
                times.push_back(bucket.updated);
            auto cut = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 10);
            std::nth_element(times.begin(), cut, times.end());
            const Clock::time_point before = *cut;
            std::erase_if(m_buckets, [&](const auto& item) { return item.second.updated <= before; });
        }
    }
    auto [it, added] = m_buckets.try_emplace(client, Bucket{m_burst, now});
    Bucket& bucket = it->second;
    bucket.tokens = refilled(bucket);
    bucket.updated = now;
    if (bucket.tokens < 1)
        return false;
    bucket.tokens -= 1;
    return true;
}

} // namespace burnboard::server
