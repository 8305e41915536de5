#include "LogReadCache.h"

namespace burnboard {

LogReadCache::LogReadCache() = default;
LogReadCache::~LogReadCache() = default;

void LogReadCache::clear() {
    const std::lock_guard lock(m_mutex);
    m_files.clear();
    m_tally.clear();
    m_tallyEvents.clear();
    m_eventOf.clear();
    m_fileOf.clear();
    m_events.reset();
    m_roots.reset();
    m_listing.clear();
    m_openCode.reset();
    m_runningStores.clear();
    m_runningEvents.reset();
    m_runningPaths.clear();
    m_runningListed.clear();
}

void LogReadCache::setRunningTotals(RunningTotals totals) {
    const std::lock_guard lock(m_mutex);
    m_runningTotals = std::move(totals);
}

RunningTotals LogReadCache::runningTotals() {
    const std::lock_guard lock(m_mutex);
    return m_runningTotals;
}

} // namespace burnboard
