#pragma once

#include "CommandLine.h"

#include "model/CodingApp.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <map>
#include <vector>

namespace burnboard::UsageReport {

// One assistant's figures: per timeframe (today, week, month) and per local day.
struct Row {
    CodingApp app;
    std::array<qint64, 3> tokens{};
    std::map<QDate, qint64> days;
    QString error;
};

// The text the report prints for `rows` (read from `since` on), as `options` ask.
QString render(const std::vector<Row>& rows, const CommandLine::ReportOptions& options, const QDate& since);

// `burnboard report`: this computer's usage read from the assistants' files without a display;
// returns the process's exit status.
int run(const CommandLine::ReportOptions& options);

} // namespace burnboard::UsageReport
