#pragma once

#include <QTimeZone>
#include <Qt>

namespace burnboard {

// The parts of the user's calendar that decide where a day, week and month begin.
struct Calendar {
    QTimeZone timeZone;
    Qt::DayOfWeek firstDayOfWeek = Qt::Monday;

    // Read afresh from the system settings (time zone and locale) on every call.
    static Calendar current();
};

} // namespace burnboard
