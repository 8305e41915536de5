#include "TokenUsageEvent.h"

#include "JsonFields.h"
#include "RandomUuid.h"

namespace burnboard {

TokenUsageEvent TokenUsageEvent::make(CodingApp app, QDateTime timestamp, qint64 tokens, QString sourceDescription) {
    return {randomUuid(), app, std::move(timestamp), tokens, std::move(sourceDescription)};
}

QJsonObject toJson(const TokenUsageEvent& event) {
    return QJsonObject{
        {QStringLiteral("id"), json::uuidText(event.id)},
        {QStringLiteral("app"), toJson(event.app)},
        {QStringLiteral("timestamp"), json::dateText(event.timestamp)},
        {QStringLiteral("tokens"), event.tokens},
        {QStringLiteral("sourceDescription"), event.sourceDescription},
    };
}

TokenUsageEvent tokenUsageEventFromJson(const QJsonValue& value) {
    const QJsonObject o = json::object(value, QStringLiteral("event"));
    TokenUsageEvent event;
    event.id = json::uuid(json::required(o, QStringLiteral("id")), QStringLiteral("id"));
    event.app = codingAppFromJson(json::required(o, QStringLiteral("app")));
    event.timestamp = json::date(json::required(o, QStringLiteral("timestamp")), QStringLiteral("timestamp"));
    event.tokens = json::int64(json::required(o, QStringLiteral("tokens")), QStringLiteral("tokens"));
    event.sourceDescription =
        json::string(json::required(o, QStringLiteral("sourceDescription")), QStringLiteral("sourceDescription"));
    return event;
}

} // namespace burnboard
