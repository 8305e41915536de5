#include "Calendar.h"

#include <QLocale>

namespace burnboard {

Calendar Calendar::current() { return Calendar{QTimeZone::systemTimeZone(), QLocale::system().firstDayOfWeek()}; }

} // namespace burnboard
