#pragma once

#include "model/CodingApp.h"
#include "model/TokenUsageEvent.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace burnboard {

// Turns the JSON and JSON Lines logs under a path into usage events without knowing any
// assistant's format: every object with an explicit token figure is one event.
class UsageLogParser {
public:
    static constexpr qint64 maxScannedFileSize = 20'000'000;

    // `skippedMembers`: member names never descended into (a running total beside the
    // per-turn figures would otherwise count every turn again).
    UsageLogParser(CodingApp app, QString sourceDescription, QStringList skippedMembers = {});

    CodingApp app() const { return m_app; }
    const QString& sourceDescription() const { return m_sourceDescription; }

    // Events dated at or after `since`, file by file in enumeration order.
    // Throws UsageAdapterError when the path does not exist.
    std::vector<TokenUsageEvent> events(const QDateTime& since, const QString& path) const;

    // Qualifying files below a directory, in the order the file system lists them.
    static std::vector<std::string> usageFiles(const std::string& directory);

private:
    CodingApp m_app;
    QString m_sourceDescription;
    std::vector<std::string> m_skippedMembers;
};

} // namespace burnboard
