#include "AppMaps.h"

#include "DecodingError.h"
#include "JsonFields.h"

namespace burnboard {

QJsonArray toJson(const AppTextMap& map) {
    QJsonArray array;
    for (const auto& [app, text] : map) {
        array.append(rawValue(app));
        array.append(text);
    }
    return array;
}

AppTextMap appTextMapFromJson(const QJsonValue& value, const QString& what) {
    const QJsonArray array = json::array(value, what);
    if (array.size() % 2 != 0)
        throw DecodingError(QStringLiteral("Expected key and value pairs in \"%1\"").arg(what));
    AppTextMap map;
    for (qsizetype i = 0; i < array.size(); i += 2)
        map[codingAppFromJson(array[i])] = json::string(array[i + 1], what);
    return map;
}

QJsonArray toJson(const AppSet& set) {
    QJsonArray array;
    for (CodingApp app : set)
        array.append(rawValue(app));
    return array;
}

AppSet appSetFromJson(const QJsonValue& value, const QString& what) {
    AppSet set;
    for (const QJsonValue& item : json::array(value, what))
        set.insert(codingAppFromJson(item));
    return set;
}

} // namespace burnboard
