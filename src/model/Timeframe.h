#pragma once

#include "Calendar.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace burnboard {

enum class Timeframe { today, week, month };

inline constexpr std::array<Timeframe, 3> allTimeframes{Timeframe::today, Timeframe::week, Timeframe::month};

QString rawValue(Timeframe timeframe);
std::optional<Timeframe> timeframeFromRawValue(QStringView text);

// First instant of the stretch that contains `now`, in the calendar's time zone.
QDateTime startDate(Timeframe timeframe, const QDateTime& now = QDateTime::currentDateTimeUtc(),
                    const Calendar& calendar = Calendar::current());

QJsonValue toJson(Timeframe timeframe);
Timeframe timeframeFromJson(const QJsonValue& value); // throws DecodingError

inline size_t qHash(Timeframe timeframe, size_t seed = 0) { return ::qHash(rawValue(timeframe), seed); }

} // namespace burnboard
