#pragma once

#include "AppMaps.h"
#include "Friend.h"
#include "FriendTotals.h"
#include "TokenUsageEvent.h"
#include "UserProfile.h"

#include <QJsonObject>

#include <QList>

#include <optional>
#include <vector>

namespace burnboard {

// The user's choices about usage sources.
struct UsageSourceSettings {
    AppSet enabledApps;
    AppTextMap customPaths;
    // Absent is not the same as present and empty.
    std::optional<AppTextMap> apiAccountEmails;

    // All assistants enabled, no custom paths, e-mails present and empty.
    static UsageSourceSettings empty();

    bool operator==(const UsageSourceSettings&) const = default;
};

QJsonObject toJson(const UsageSourceSettings& settings);
UsageSourceSettings usageSourceSettingsFromJson(const QJsonValue& value); // throws DecodingError

// The whole persisted state of the application.
struct AppData {
    std::optional<UserProfile> profile;
    std::vector<Friend> friends;
    // Implicitly shared: saving takes a snapshot of a month of events without copying them.
    QList<TokenUsageEvent> usageEvents;
    UsageSourceSettings sourceSettings;
    bool demoMode = true;
    QString backendURL;
    std::optional<QDateTime> lastRefreshAt;
    // Refresh when the logs change, every few minutes and when a day begins. Stored only
    // when off, so documents written before it existed read as on.
    bool autoRefresh = true;
    // Friends' last totals from the server; absent in documents written before it existed.
    std::optional<FriendTotals> friendTotals;

    // The production backend, set when the app is built.
    static QString defaultBackendURL();
    // A new installation: demo mode on, every assistant enabled, the default backend.
    static AppData empty();

    bool operator==(const AppData&) const = default;
};

QJsonObject toJson(const AppData& data);
AppData appDataFromJson(const QJsonValue& value); // throws DecodingError

} // namespace burnboard
