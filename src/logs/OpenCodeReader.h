#pragma once

#include "model/CodingApp.h"
#include "model/TokenUsageEvent.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace burnboard {

class LogReadCache;

// Reads OpenCode's usage: its SQLite databases (opened read-only, each read a short snapshot
// that never holds up the writer) and the JSON files of its older storage folder. An answer
// is the sum of its steps (the message's own figures keep only the last step); a message kept
// in both stores, or copied into a newer table, counts once.
class OpenCodeReader {
public:
    // `app`: OpenCode, or an assistant built on it that keeps the same database (Kilo Code 7).
    explicit OpenCodeReader(QString sourceDescription, CodingApp app = CodingApp::openCode);

    // Events dated at or after `since` from `paths`: database files, and storage folders
    // (holding message/ and part/). With a cache, a database is asked only when it or its
    // write-ahead log changed, and then only for rows updated since the last read; an
    // unchanged storage file is not read again, and with `changedFiles` (the files that changed
    // since the last read) the storage is not even listed when none of them is in it. `listed`
    // receives the files that were read. Never throws; what cannot be read contributes nothing.
    std::vector<TokenUsageEvent> events(const QDateTime& since, const QStringList& paths, LogReadCache* cache = nullptr,
                                        const QStringList* changedFiles = nullptr,
                                        std::vector<std::string>* listed = nullptr) const;

private:
    QString m_sourceDescription;
    CodingApp m_app;
};

} // namespace burnboard
