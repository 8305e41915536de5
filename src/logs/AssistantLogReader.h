#pragma once

#include "LogFiles.h"
#include "ResponseUsage.h"
#include "model/CodingApp.h"
#include "model/TokenUsageEvent.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace burnboard {

struct CachedLogFile;

// What the last read found in each file, by the file's identity (device and inode) with
// its size and modification time: a refresh then reads only new or changed files, and of a
// file that only grew, only the new lines. One per assistant, kept between refreshes.
class LogReadCache {
public:
    LogReadCache();
    ~LogReadCache();
    // Forget everything: the next read is a full one.
    void clear();

private:
    friend class AssistantLogReader;
    std::mutex m_mutex; // two refreshes may overlap
    qint64 m_since = 0;
    std::map<std::pair<dev_t, ino_t>, std::shared_ptr<const CachedLogFile>> m_files;
    // Every response of `m_files` once, and the events last handed out: a file that only
    // grew adds its new lines to the tally, and nothing changed hands out the same events.
    ResponseTally m_tally;
    std::vector<TokenUsageEvent> m_tallyEvents; // the month's, in tally order
    std::vector<std::int32_t> m_eventOf;        // per tally entry: its event, or -1
    std::shared_ptr<const std::vector<TokenUsageEvent>> m_events;
    // The files the last read found, and below which roots.
    std::optional<std::vector<std::string>> m_roots;
    std::vector<LogFile> m_listing;
};

// Reads an assistant's log folders in its own format (Claude Code or Codex): each response
// counts once across every file, however many lines, copies and replays repeat it. Files
// without a line of the format's shape go to the generic log parser.
class AssistantLogReader {
public:
    // `app` is claudeCode or codex.
    AssistantLogReader(CodingApp app, QString sourceDescription, QStringList genericSkippedMembers = {});

    // Events dated at or after `since` below `roots` (folders or files; missing ones are
    // left out). With a cache, unchanged files are not read again and grown ones only from
    // where the last read stopped; the result is the same. An event's id follows from its
    // response, so the same response keeps its id from one read to the next. Never throws.
    // With `changedFiles` as well, the caller knows that since the last read through `cache`
    // only those files changed (none was added, removed or renamed): no other is looked at.
    std::vector<TokenUsageEvent> events(const QDateTime& since, const QStringList& roots, LogReadCache* cache = nullptr,
                                        const QStringList* changedFiles = nullptr) const;

private:
    CodingApp m_app;
    QString m_sourceDescription;
    QStringList m_genericSkippedMembers;
};

} // namespace burnboard
