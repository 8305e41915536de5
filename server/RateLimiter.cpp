#include "RateLimiter.h"

#include <algorithm>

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
        if (m_buckets.size() >= maxTrackedClients)
            return false;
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
