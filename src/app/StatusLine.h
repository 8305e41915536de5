#pragma once

#include "model/Calendar.h"
#include "model/CodingApp.h"
#include "model/FriendTotals.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace burnboard::StatusLine {

// What the line needs of the state the app saved.
struct Saved {
    struct Event {
        CodingApp app;
        qint64 msecs = 0;
        qint64 tokens = 0;
    };
    std::vector<Event> events;
    bool hasProfile = false;
    // The friends of the last today board kept.
    std::optional<KeptBoard> todayBoard;
};

// The saved state in `folder`, read without touching anything there and without decoding more
// than the line needs (a month of events is megabytes); none when it cannot be read.
std::optional<Saved> peek(const QString& folder);

// What the line says.
struct Figures {
    qint64 today = 0;
    std::optional<CodingApp> top;
    qint64 topTokens = 0;
    // Your place on today's board the app kept, among how many people.
    std::optional<std::pair<int, int>> rank;
};

Figures figures(const Saved& saved, const QDateTime& now, const Calendar& calendar);
// "1.2M today · Claude 820.0K · #2 of 4"
QString text(const Figures& figures);

// `burnboard statusline`: reads the saved state only (no logs, no network); the exit status.
int run();

} // namespace burnboard::StatusLine
