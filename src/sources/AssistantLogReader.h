#pragma once

#include "model/CodingApp.h"
#include "model/TokenUsageEvent.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace burnboard {

// Reads an assistant's log folders in its own format (Claude Code or Codex): each response
// counts once across every file, however many lines, copies and replays repeat it. Files
// without a line of the format's shape go to the generic log parser.
class AssistantLogReader {
public:
    // `app` is claudeCode or codex.
    AssistantLogReader(CodingApp app, QString sourceDescription, QStringList genericSkippedMembers = {});

    // Events dated at or after `since` below `roots` (folders or files; missing ones are
    // left out). Never throws.
    std::vector<TokenUsageEvent> events(const QDateTime& since, const QStringList& roots) const;

private:
    CodingApp m_app;
    QString m_sourceDescription;
    QStringList m_genericSkippedMembers;
};

} // namespace burnboard
