#include "Timeframe.h"

#include "DecodingError.h"

namespace burnboard {

QString rawValue(Timeframe timeframe) {
    switch (timeframe) {
    case Timeframe::today: return QStringLiteral("Today");
    case Timeframe::week: return QStringLiteral("Week");
    case Timeframe::month: return QStringLiteral("Month");
    }
    Q_UNREACHABLE();
}

std::optional<Timeframe> timeframeFromRawValue(QStringView text) {
    for (Timeframe timeframe : allTimeframes) {
        if (text == rawValue(timeframe))
            return timeframe;
    }
    return std::nullopt;
}

QDateTime startDate(Timeframe timeframe, const QDateTime& now, const Calendar& calendar) {
    const QTimeZone& zone = calendar.timeZone;
    const QDate day = now.toTimeZone(zone).date();
    QDate first = day;
    switch (timeframe) {
    case Timeframe::today: break;
    case Timeframe::week: first = day.addDays(-((day.dayOfWeek() - calendar.firstDayOfWeek + 7) % 7)); break;
    case Timeframe::month: first = QDate(day.year(), day.month(), 1); break;
    }
    // startOfDay gives the first existing instant where a zone change skips midnight.
    QDateTime start = first.startOfDay(zone);
    if (!start.isValid())
        start = day.startOfDay(zone);
    return start.toUTC();
}

QJsonValue toJson(Timeframe timeframe) { return rawValue(timeframe); }

Timeframe timeframeFromJson(const QJsonValue& value) {
    if (!value.isString())
        throw DecodingError(QStringLiteral("Expected a timeframe name as text"));
    if (auto timeframe = timeframeFromRawValue(value.toString()))
        return *timeframe;
    throw DecodingError(QStringLiteral("Unknown timeframe: ") + value.toString());
}

} // namespace burnboard
