#pragma once

#include "model/Timeframe.h"

#include <QtGlobal>

namespace burnboard::server {

// When a period that began at `start` (seconds since the epoch, the user's local midnight)
// stops being current: a day after it for Today, a week for Week, and the start of the next
// calendar month for Month.
qint64 periodEnd(Timeframe timeframe, qint64 start);

// The earliest start any current period can have at `now`, for narrowing a query.
inline qint64 earliestCurrentStart(qint64 now) { return now - 32 * 86400; }

} // namespace burnboard::server
