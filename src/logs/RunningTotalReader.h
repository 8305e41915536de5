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

// Reads the assistants that keep no figures per response, only a running total per session:
// Factory Droid (a settings file per session), Zed (a threads database whose rows hold
// compressed JSON) and Goose (a sessions database, or before it a file per session). What a
// session grew by since the last read is what it spent, dated when the source last changed
// the session (see RunningTotals). Calls a newer Goose itemises count as they are.
class RunningTotalReader {
public:
    RunningTotalReader(CodingApp app, QString sourceDescription);

    // Events dated at or after `since` from the stores at `paths`: Droid's session folders,
    // Zed's database, Goose's session folder. With a cache the totals it holds are the base,
    // and a session whose update mark did not move is not read again; without one every
    // session is seen for the first time. `listed` receives the files that were read. Never
    // throws; a store that cannot be read changes nothing. With `changedFiles` (what changed
    // since the last read) none of which lies in a store, the last events come back unread.
    std::vector<TokenUsageEvent> events(const QDateTime& since, const QStringList& paths, LogReadCache* cache = nullptr,
                                        std::vector<std::string>* listed = nullptr,
                                        const QStringList* changedFiles = nullptr) const;

    // Steps are kept this long before the start of the month asked for, so that a clock set
    // back a little still finds them.
    static constexpr qint64 keptBeforeMsecs = 31LL * 24 * 60 * 60 * 1000;

private:
    CodingApp m_app;
    QString m_sourceDescription;
};

} // namespace burnboard
