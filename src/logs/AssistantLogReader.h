#pragma once

#include "LogReadCache.h"
#include "model/CodingApp.h"
#include "model/TokenUsageEvent.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace burnboard {

// Reads an assistant's log folders in the format its description names: each response counts
// once across every file, however many lines, copies and replays repeat it. Files without a
// line of the format's shape go to the generic log parser.
class AssistantLogReader {
public:
    // `app` is one whose logs are files of a format of its own (not Cursor's nor OpenCode's).
    AssistantLogReader(CodingApp app, QString sourceDescription);

    // Events dated at or after `since` below `roots` (folders or files; missing ones are
    // left out). With a cache, unchanged files are not read again and grown ones only from
    // where the last read stopped; the result is the same. An event's id follows from its
    // response, so the same response keeps its id from one read to the next. Never throws.
    // With `changedFiles` as well, the caller knows that since the last read through `cache`
    // only those files changed (none was added, removed or renamed): no other is looked at.
    // A response with a name of its own carries the file it was counted from (`logFile`).
    // `listed` receives every file that was read.
    std::vector<TokenUsageEvent> events(const QDateTime& since, const QStringList& roots, LogReadCache* cache = nullptr,
                                        const QStringList* changedFiles = nullptr,
                                        std::vector<std::string>* listed = nullptr) const;

    // A name-based id (version 8): one response keeps one id however often it is read.
    static QUuid eventId(CodingApp app, const struct ResponseKey& key);

private:
    CodingApp m_app;
    QString m_sourceDescription;
};

} // namespace burnboard
