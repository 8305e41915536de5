#pragma once

#include "CodingApp.h"
#include "Timeframe.h"

#include <QDateTime>
#include <QJsonObject>

namespace burnboard {

// Total tokens of one assistant in one timeframe.
struct TokenAggregate {
    CodingApp app = CodingApp::cursor;
    Timeframe timeframe = Timeframe::today;
    QDateTime periodStart;
    qint64 tokens = 0;

    // e.g. "Codex-Month--3600.0": app, timeframe and the period start in epoch seconds.
    QString id() const;

    bool operator==(const TokenAggregate&) const = default;
};

// Shortest decimal that reads back to the same double, always with a fractional part.
QString shortestDecimalWithFraction(double value);

QJsonObject toJson(const TokenAggregate& aggregate);
TokenAggregate tokenAggregateFromJson(const QJsonValue& value); // throws DecodingError

} // namespace burnboard
