#pragma once

#include "AppMaps.h"
#include "Friend.h"
#include "FriendTotals.h"
#include "RunningTotals.h"
#include "TokenUsageEvent.h"
#include "UserProfile.h"

#include <QJsonObject>

#include <QList>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace burnboard {

// The user's choices about usage sources.
struct UsageSourceSettings {
    // Of the assistants this version reads.
    AppSet enabledApps;
    AppTextMap customPaths;
    // Absent is not the same as present and empty.
    std::optional<AppTextMap> apiAccountEmails;
    // Assistants a newer version reads that the user turned off there, kept as they were.
    AppSet otherDisabledApps;

    // All assistants enabled, no custom paths, e-mails present and empty.
    static UsageSourceSettings empty();

    bool operator==(const UsageSourceSettings&) const = default;
};

// What the user turned off: every assistant this version reads that is not enabled, and the
// others a newer version noted. Stored beside the enabled ones, so that an assistant newer than
// the document reads as on.
AppSet disabledApps(const UsageSourceSettings& settings);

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
    // This computer among its profile's computers: made when first needed, then kept.
    std::optional<QUuid> deviceId;
    // The picture was changed here and the server has not taken it yet; otherwise the server's
    // picture (which another computer may have changed) is the profile's. Stored only when set.
    bool pictureUnsent = false;
    // Stands for the copy of the profile last written to the keyring (ProfileSecret::digest):
    // an unchanged copy is not written again, so a start never asks to unlock the keyring.
    std::optional<QString> keyringCopy;
    // The server said this computer was removed from the profile: it acts for it no more, and
    // counts on its own until the profile is added again. Stored only when set.
    bool computerRemoved = false;
    // A key of this computer's was kept in the keyring: one that cannot be read now is waited
    // for, never replaced. Stored only when set.
    bool computerKeysKept = false;
    // Of the assistants that keep only running totals, by name: each session's last figure
    // and recent growth, so that a restart counts only what is new.
    std::map<QString, RunningTotals> runningTotals;

    // Raise when the log readers name responses differently: a document's record of where its
    // events were counted was made under the old names, and is not trusted.
    static constexpr int usageLedgerScheme = 1;

    // The production backend, set when the app is built.
    static QString defaultBackendURL();
    // A new installation: demo mode on, every assistant enabled, the default backend.
    static AppData empty();

    bool operator==(const AppData&) const = default;
};

QJsonObject toJson(const AppData& data);

// The files the events were counted from (`TokenUsageEvent::logFile`), each named once, and
// per event its file's index or -1. Both are empty when no event has a file.
struct UsageLedger {
    QStringList files;
    std::vector<int> eventFiles;
};
UsageLedger usageLedger(const QList<TokenUsageEvent>& events);

AppData appDataFromJson(const QJsonValue& value); // throws DecodingError

} // namespace burnboard
