#include "AdapterAvailability.h"

#include "JsonFields.h"

#include <QJsonArray>

namespace burnboard {

QJsonObject toJson(const AdapterAvailability& availability) {
    return QJsonObject{
        {QStringLiteral("app"), rawValue(availability.app)},
        {QStringLiteral("isAvailable"), availability.isAvailable},
        {QStringLiteral("isExact"), availability.isExact},
        {QStringLiteral("message"), availability.message},
        {QStringLiteral("detectedPaths"), QJsonArray::fromStringList(availability.detectedPaths)},
    };
}

AdapterAvailability adapterAvailabilityFromJson(const QJsonValue& value) {
    const QJsonObject o = json::object(value, QStringLiteral("availability"));
    AdapterAvailability a;
    a.app = codingAppFromJson(json::required(o, QStringLiteral("app")));
    a.isAvailable = json::boolean(json::required(o, QStringLiteral("isAvailable")), QStringLiteral("isAvailable"));
    a.isExact = json::boolean(json::required(o, QStringLiteral("isExact")), QStringLiteral("isExact"));
    a.message = json::string(json::required(o, QStringLiteral("message")), QStringLiteral("message"));
    for (const QJsonValue& path :
         json::array(json::required(o, QStringLiteral("detectedPaths")), QStringLiteral("detectedPaths")))
        a.detectedPaths << json::string(path, QStringLiteral("detectedPaths"));
    return a;
}

} // namespace burnboard
