#include "TokenAggregate.h"

#include "JsonFields.h"

#include <charconv>

namespace burnboard {

QString shortestDecimalWithFraction(double value) {
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, end - buffer);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString TokenAggregate::id() const {
    const double seconds = static_cast<double>(periodStart.toMSecsSinceEpoch()) / 1000.0;
    return rawValue(app) + QLatin1Char('-') + rawValue(timeframe) + QLatin1Char('-') +
           shortestDecimalWithFraction(seconds);
}

QJsonObject toJson(const TokenAggregate& aggregate) {
    return QJsonObject{
        {QStringLiteral("app"), toJson(aggregate.app)},
        {QStringLiteral("timeframe"), toJson(aggregate.timeframe)},
        {QStringLiteral("periodStart"), json::dateText(aggregate.periodStart)},
        {QStringLiteral("tokens"), aggregate.tokens},
    };
}

TokenAggregate tokenAggregateFromJson(const QJsonValue& value) {
    const QJsonObject o = json::object(value, QStringLiteral("aggregate"));
    TokenAggregate aggregate;
    aggregate.app = codingAppFromJson(json::required(o, QStringLiteral("app")));
    aggregate.timeframe = timeframeFromJson(json::required(o, QStringLiteral("timeframe")));
    aggregate.periodStart = json::date(json::required(o, QStringLiteral("periodStart")), QStringLiteral("periodStart"));
    aggregate.tokens = json::int64(json::required(o, QStringLiteral("tokens")), QStringLiteral("tokens"));
    return aggregate;
}

} // namespace burnboard
