#pragma once

#include "AssistantLogFormats.h"
#include "LogFiles.h"
#include "ResponseUsage.h"
#include "model/RunningTotals.h"
#include "model/TokenUsageEvent.h"

#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace burnboard {

// What one file contributed when it was last read.
struct CachedLogFile {
    std::string path; // a format may name responses after their file (Codex without a session id)
    std::int64_t size = 0;
    std::int64_t modifiedNsecs = 0;
    std::uint64_t anchorHash = 0; // of the first and the last 4 KiB before `responses.readTo`
    FileResponses responses;
    std::vector<TokenUsageEvent> generic;
};

// A database of running totals as last read: its file's and its write-ahead log's size and
// time, and the calls it itemised then (of the month asked for).
struct RunningStore {
    std::array<std::int64_t, 4> written{-1, -1, -1, -1};
    std::int64_t since = 0;
    std::vector<TokenUsageEvent> calls;
};

// What the last read found in each file, by the file's identity (device and inode) with
// its size and modification time: a refresh then reads only new or changed files, and of a
// file that only grew, only the new lines. One per assistant, kept between refreshes.
class LogReadCache {
public:
    LogReadCache();
    ~LogReadCache();
    // Forget everything: the next read is a full one. Running totals stay: they are what was
    // counted, not what was read.
    void clear();
    // The running totals as the document last held them, and as the reads left them.
    void setRunningTotals(RunningTotals totals);
    RunningTotals runningTotals();

private:
    friend class AssistantLogReader;
    friend class OpenCodeReader;
    friend class RunningTotalReader;
    std::mutex m_mutex; // two refreshes may overlap
    qint64 m_since = 0;
    std::map<std::pair<dev_t, ino_t>, std::shared_ptr<const CachedLogFile>> m_files;
    // Every response of `m_files` once, and the events last handed out: a file that only
    // grew adds its new lines to the tally, and nothing changed hands out the same events.
    ResponseTally m_tally;
    std::vector<TokenUsageEvent> m_tallyEvents; // the month's, in tally order
    std::vector<std::int32_t> m_eventOf;        // per tally entry: its event, or -1
    std::vector<QString> m_fileOf;              // per tally entry: the file it counts from, when named
    std::shared_ptr<const std::vector<TokenUsageEvent>> m_events;
    // The files the last read found, and below which roots.
    std::optional<std::vector<std::string>> m_roots;
    std::vector<LogFile> m_listing;
    // Readers of stores other than log files keep what they need here.
    std::shared_ptr<struct OpenCodeReadState> m_openCode;
    RunningTotals m_runningTotals;
    std::map<QString, RunningStore> m_runningStores;
    // The last events of running totals, handed out again while none of their stores changed.
    std::optional<std::vector<TokenUsageEvent>> m_runningEvents;
    std::vector<QString> m_runningPaths;
    std::vector<std::string> m_runningListed;
    std::int64_t m_runningSince = 0;
};

} // namespace burnboard
