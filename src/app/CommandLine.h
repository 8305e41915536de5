#pragma once

#include "model/Timeframe.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace burnboard::CommandLine {

enum class Mode { app, help, version, report, statusline, fixtureCheck, error };

struct ReportOptions {
    enum class Format { table, json, csv };
    enum class By { assistant, day };
    Format format = Format::table;
    // One timeframe only; all three when none.
    std::optional<Timeframe> period;
    By by = By::assistant;
    // By day: from this day on (at most the month's start, which is as far as the logs are read).
    std::optional<QDate> since;
};

struct Command {
    Mode mode = Mode::app;
    // An invite link to open (the desktop passes burnboard://join?…).
    QString link;
    ReportOptions report;
    // What was wrong, for standard error (Mode::error).
    QString error;
};

// What the arguments ask for; `arguments[0]` is the program. The options Qt itself takes
// (-platform, -session, …) belong to the app.
Command parse(const QStringList& arguments);

QString helpText();
QString versionText();

} // namespace burnboard::CommandLine
