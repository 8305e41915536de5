#include "Periods.h"

#include <QDateTime>

namespace burnboard::server {

qint64 periodEnd(Timeframe timeframe, qint64 start) {
    switch (timeframe) {
    case Timeframe::today: return start + 86400;
    case Timeframe::week: return start + 7 * 86400;
    case Timeframe::month: {
        // Local midnight of the 1st falls on the 1st in UTC at or west of Greenwich, and on the
        // last day of the month before east of it; either way the month has as many days as
        // the period lasts, whatever the offset.
        const QDate utc = QDateTime::fromSecsSinceEpoch(start, Qt::UTC).date();
        const QDate month = utc.day() == 1 ? utc : utc.addDays(1);
        return start + qint64(month.daysInMonth()) * 86400;
    }
    }
    return start;
}

} // namespace burnboard::server
