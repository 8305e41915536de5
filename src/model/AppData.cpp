#include "AppData.h"

#include "DecodingError.h"
#include "JsonFields.h"

#include <QJsonArray>

#ifndef BURNBOARD_DEFAULT_BACKEND_URL
#error "BURNBOARD_DEFAULT_BACKEND_URL is set by the build"
#endif

namespace burnboard {

UsageSourceSettings UsageSourceSettings::empty() {
    return {AppSet(allCodingApps.begin(), allCodingApps.end()), {}, AppTextMap{}};
}

QJsonObject toJson(const UsageSourceSettings& settings) {
    QJsonObject o{
        {QStringLiteral("enabledApps"), toJson(settings.enabledApps)},
        {QStringLiteral("customPaths"), toJson(settings.customPaths)},
    };
    if (settings.apiAccountEmails)
        o.insert(QStringLiteral("apiAccountEmails"), toJson(*settings.apiAccountEmails));
    return o;
}

UsageSourceSettings usageSourceSettingsFromJson(const QJsonValue& value) {
    const QJsonObject o = json::object(value, QStringLiteral("sourceSettings"));
    UsageSourceSettings settings;
    settings.enabledApps =
        appSetFromJson(json::required(o, QStringLiteral("enabledApps")), QStringLiteral("enabledApps"));
    settings.customPaths =
        appTextMapFromJson(json::required(o, QStringLiteral("customPaths")), QStringLiteral("customPaths"));
    if (auto emails = json::optional(o, QStringLiteral("apiAccountEmails")))
        settings.apiAccountEmails = appTextMapFromJson(*emails, QStringLiteral("apiAccountEmails"));
    return settings;
}

QString AppData::defaultBackendURL() { return QStringLiteral(BURNBOARD_DEFAULT_BACKEND_URL); }

AppData AppData::empty() {
    return {std::nullopt, {},   {},          UsageSourceSettings::empty(), true, defaultBackendURL(),
            std::nullopt, true, std::nullopt};
}

QJsonObject toJson(const AppData& data) {
    QJsonArray friends, events;
    for (const Friend& person : data.friends)
        friends.append(toJson(person));
    for (const TokenUsageEvent& event : data.usageEvents)
        events.append(toJson(event));
    QJsonObject o{
        {QStringLiteral("friends"), friends},
        {QStringLiteral("usageEvents"), events},
        {QStringLiteral("sourceSettings"), toJson(data.sourceSettings)},
        {QStringLiteral("demoMode"), data.demoMode},
        {QStringLiteral("backendURL"), data.backendURL},
    };
    if (data.profile)
        o.insert(QStringLiteral("profile"), toJson(*data.profile));
    if (data.lastRefreshAt)
        o.insert(QStringLiteral("lastRefreshAt"), json::dateText(*data.lastRefreshAt));
    if (!data.autoRefresh)
        o.insert(QStringLiteral("autoRefresh"), false);
    if (data.friendTotals)
        o.insert(QStringLiteral("friendTotals"), toJson(*data.friendTotals));
    return o;
}

AppData appDataFromJson(const QJsonValue& value) {
    const QJsonObject o = json::object(value, QStringLiteral("document"));
    AppData data;
    if (auto profile = json::optional(o, QStringLiteral("profile")))
        data.profile = userProfileFromJson(*profile);
    for (const QJsonValue& person :
         json::array(json::required(o, QStringLiteral("friends")), QStringLiteral("friends")))
        data.friends.push_back(friendFromJson(person));
    const QJsonArray events =
        json::array(json::required(o, QStringLiteral("usageEvents")), QStringLiteral("usageEvents"));
    data.usageEvents.reserve(events.size());
    for (const QJsonValue& event : events)
        data.usageEvents.push_back(tokenUsageEventFromJson(event));
    data.sourceSettings = usageSourceSettingsFromJson(json::required(o, QStringLiteral("sourceSettings")));
    data.demoMode = json::boolean(json::required(o, QStringLiteral("demoMode")), QStringLiteral("demoMode"));
    data.backendURL = json::string(json::required(o, QStringLiteral("backendURL")), QStringLiteral("backendURL"));
    if (auto last = json::optional(o, QStringLiteral("lastRefreshAt")))
        data.lastRefreshAt = json::date(*last, QStringLiteral("lastRefreshAt"));
    if (auto automatic = json::optional(o, QStringLiteral("autoRefresh")))
        data.autoRefresh = json::boolean(*automatic, QStringLiteral("autoRefresh"));
    if (auto totals = json::optional(o, QStringLiteral("friendTotals"))) {
        // Only a copy of what the server holds: a part that cannot be read is fetched again,
        // and never costs the rest of the document.
        try {
            data.friendTotals = friendTotalsFromJson(*totals);
        } catch (const DecodingError&) {
        }
    }
    return data;
}

} // namespace burnboard
