#include "AppData.h"

#include "DecodingError.h"
#include "JsonFields.h"

#include <QHash>

#include <QJsonArray>
#include <algorithm>
#include <array>

#ifndef BURNBOARD_DEFAULT_BACKEND_URL
#error "BURNBOARD_DEFAULT_BACKEND_URL is set by the build"
#endif

namespace burnboard {

UsageSourceSettings UsageSourceSettings::empty() {
    return {AppSet(allCodingApps.begin(), allCodingApps.end()), {}, AppTextMap{}, {}};
}

AppSet disabledApps(const UsageSourceSettings& settings) {
    AppSet disabled = settings.otherDisabledApps;
    for (CodingApp app : allCodingApps) {
        if (!settings.enabledApps.count(app))
            disabled.insert(app);
    }
    return disabled;
}

QJsonObject toJson(const UsageSourceSettings& settings) {
    QJsonObject o{
        {QStringLiteral("enabledApps"), toJson(settings.enabledApps)},
        {QStringLiteral("disabledApps"), toJson(disabledApps(settings))},
        {QStringLiteral("customPaths"), toJson(settings.customPaths)},
    };
    if (settings.apiAccountEmails)
        o.insert(QStringLiteral("apiAccountEmails"), toJson(*settings.apiAccountEmails));
    return o;
}

UsageSourceSettings usageSourceSettingsFromJson(const QJsonValue& value) {
    const QJsonObject o = json::object(value, QStringLiteral("sourceSettings"));
    UsageSourceSettings settings;
    const AppSet listed =
        appSetFromJson(json::required(o, QStringLiteral("enabledApps")), QStringLiteral("enabledApps"));
    if (auto stored = json::optional(o, QStringLiteral("disabledApps"))) {
        const AppSet disabled = appSetFromJson(*stored, QStringLiteral("disabledApps"));
        for (CodingApp app : allCodingApps) {
            if (!disabled.count(app))
                settings.enabledApps.insert(app);
        }
        for (CodingApp app : disabled) {
            if (!app.isKnown())
                settings.otherDisabledApps.insert(app);
        }
    } else {
        // Documents written before `disabledApps` was listed only a few assistants: any other
        // one missing from their `enabledApps` was not turned off, only unknown.
        for (CodingApp app : allCodingApps) {
            if (listed.count(app) || !app.description()->listedByFirstDocuments)
                settings.enabledApps.insert(app);
        }
    }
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
    if (data.deviceId)
        o.insert(QStringLiteral("deviceId"), json::uuidText(*data.deviceId));
    if (data.pictureUnsent)
        o.insert(QStringLiteral("pictureUnsent"), true);
    if (data.keyringCopy)
        o.insert(QStringLiteral("keyringCopy"), *data.keyringCopy);
    if (data.computerRemoved)
        o.insert(QStringLiteral("computerRemoved"), true);
    if (data.computerKeysKept)
        o.insert(QStringLiteral("computerKeysKept"), true);
    if (!data.runningTotals.empty()) {
        QJsonObject byApp;
        for (const auto& [app, totals] : data.runningTotals)
            byApp.insert(app, toJson(totals));
        o.insert(QStringLiteral("runningTotals"), byApp);
    }
    const UsageLedger ledger = usageLedger(data.usageEvents);
    if (!ledger.files.isEmpty()) {
        QJsonArray files, eventFiles;
        for (const QString& file : ledger.files)
            files.append(file);
        for (int index : ledger.eventFiles)
            eventFiles.append(index);
        o.insert(QStringLiteral("usageLedger"), QJsonObject{{QStringLiteral("scheme"), AppData::usageLedgerScheme},
                                                            {QStringLiteral("files"), files},
                                                            {QStringLiteral("eventFiles"), eventFiles}});
    }
    return o;
}

UsageLedger usageLedger(const QList<TokenUsageEvent>& events) {
    UsageLedger ledger;
    QHash<QString, int> indexOf;
    bool any = false;
    ledger.eventFiles.reserve(events.size());
    for (const TokenUsageEvent& event : events) {
        if (event.logFile.isEmpty()) {
            ledger.eventFiles.push_back(-1);
            continue;
        }
        any = true;
        auto it = indexOf.find(event.logFile);
        if (it == indexOf.end()) {
            it = indexOf.insert(event.logFile, static_cast<int>(ledger.files.size()));
            ledger.files.push_back(event.logFile);
        }
        ledger.eventFiles.push_back(*it);
    }
    if (!any)
        ledger.eventFiles.clear();
    return ledger;
}

namespace {

// Where the events were counted, when the record matches them and was made under today's
// names; otherwise nothing is known, and nothing is kept beyond what the logs still hold.
void readUsageLedger(const QJsonValue& value, QList<TokenUsageEvent>& events) {
    if (!value.isObject())
        return;
    const QJsonObject o = value.toObject();
    const QJsonArray files = o.value(QStringLiteral("files")).toArray();
    const QJsonArray eventFiles = o.value(QStringLiteral("eventFiles")).toArray();
    if (o.value(QStringLiteral("scheme")).toInt(-1) != AppData::usageLedgerScheme || eventFiles.size() != events.size())
        return;
    QStringList paths;
    for (const QJsonValue& file : files) {
        if (!file.isString())
            return;
        paths << file.toString();
    }
    for (qsizetype i = 0; i < events.size(); ++i) {
        const int index = eventFiles[i].toInt(-2);
        if (index < -1 || index >= paths.size()) {
            for (TokenUsageEvent& event : events)
                event.logFile.clear();
            return;
        }
        if (index >= 0)
            events[i].logFile = paths[index];
    }
}

} // namespace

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
    readUsageLedger(o.value(QStringLiteral("usageLedger")), data.usageEvents);
    data.sourceSettings = usageSourceSettingsFromJson(json::required(o, QStringLiteral("sourceSettings")));
    data.demoMode = json::boolean(json::required(o, QStringLiteral("demoMode")), QStringLiteral("demoMode"));
    data.backendURL = json::string(json::required(o, QStringLiteral("backendURL")), QStringLiteral("backendURL"));
    if (auto last = json::optional(o, QStringLiteral("lastRefreshAt")))
        data.lastRefreshAt = json::date(*last, QStringLiteral("lastRefreshAt"));
    if (auto automatic = json::optional(o, QStringLiteral("autoRefresh")))
        data.autoRefresh = json::boolean(*automatic, QStringLiteral("autoRefresh"));
    if (auto unsent = json::optional(o, QStringLiteral("pictureUnsent")))
        data.pictureUnsent = json::boolean(*unsent, QStringLiteral("pictureUnsent"));
    // Only saves a write: one that cannot be read makes the next one due.
    if (const QJsonValue copy = o.value(QStringLiteral("keyringCopy")); copy.isString())
        data.keyringCopy = copy.toString();
    data.computerRemoved = o.value(QStringLiteral("computerRemoved")).toBool();
    data.computerKeysKept = o.value(QStringLiteral("computerKeysKept")).toBool();
    // Only names this computer: one that cannot be read is replaced, never costs the document.
    if (auto device = json::optional(o, QStringLiteral("deviceId")); device && device->isString()) {
        const QUuid id(device->toString());
        if (!id.isNull())
            data.deviceId = id;
    }
    // Only what was read before: a part that cannot be read is read again from the source.
    const QJsonObject running = o.value(QStringLiteral("runningTotals")).toObject();
    for (auto it = running.begin(); it != running.end(); ++it) {
        RunningTotals totals = runningTotalsFromJson(it.value());
        if (!totals.stores.empty())
            data.runningTotals[it.key()] = std::move(totals);
    }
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
