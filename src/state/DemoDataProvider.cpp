#include "DemoDataProvider.h"

#include "AvatarImageData.h"
#include "model/DecimalText.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <mutex>

// Resources of a static library are linked in only when asked for by name.
static void initStateResources() { Q_INIT_RESOURCE(state); }

namespace burnboard::DemoDataProvider {

qint64 seed(const QString& handle) {
    // Qt's string hash is seeded per process, like the platform hash this stands for.
    const qint64 hash = static_cast<qint64>(qHash(handle));
    return std::llabs(hash % 8000);
}

qint64 multiplier(Timeframe timeframe) {
    switch (timeframe) {
    case Timeframe::today: return 1;
    case Timeframe::week: return 5;
    case Timeframe::month: return 18;
    }
    return 1;
}

std::vector<TokenUsageEvent> events(const UserProfile& profile, const QDateTime& since, Timeframe timeframe,
                                    const QDateTime& now, const Calendar& calendar) {
    const qint64 s = seed(profile.handle);
    const QDateTime start = startDate(timeframe, now, calendar);
    // Each assistant with sample figures, a quarter of an hour apart.
    std::vector<TokenUsageEvent> all;
    for (CodingApp app : allCodingApps) {
        const Assistant::Demo& demo = app.description()->demo;
        if (demo.seedTimes2 || demo.base)
            all.push_back(TokenUsageEvent::make(app, start.addSecs(900 * static_cast<qint64>(all.size() + 1)),
                                                s * demo.seedTimes2 / 2 + demo.base, sourceDescription));
    }
    std::vector<TokenUsageEvent> kept;
    std::copy_if(all.begin(), all.end(), std::back_inserter(kept),
                 [&](const TokenUsageEvent& e) { return e.timestamp >= since; });
    return kept;
}

QUuid stableID(const QString& handle) {
    if (handle == QStringLiteral("Wynn Larch"))
        return QUuid::fromString(u"00000000-0000-4000-8000-000000000001");
    if (handle == QStringLiteral("tern"))
        return QUuid::fromString(u"00000000-0000-4000-8000-000000000002");
    if (handle == QStringLiteral("ibis"))
        return QUuid::fromString(u"00000000-0000-4000-8000-000000000003");
    return QUuid::createUuid();
}

std::optional<QString> wynnAvatarDataURL() {
    static std::once_flag once;
    std::call_once(once, initStateResources);
    QFile resource(QStringLiteral(":/burnboard/WynnLarch.jpg"));
    if (!resource.exists())
        return std::nullopt;
    QImage picture;
    if (!resource.open(QIODevice::ReadOnly) || !picture.loadFromData(resource.readAll()))
        return std::nullopt;
    return AvatarImageData::dataURL(picture, 160);
}

LeaderboardRow demoRow(const QString& handle, size_t person, qint64 multiplier, std::optional<QString> avatarDataURL) {
    LeaderboardRow row;
    row.id = stableID(handle);
    row.handle = handle;
    row.avatarDataURL = std::move(avatarDataURL);
    for (CodingApp app : allCodingApps) {
        if (const qint64 tokens = app.description()->demo.friends[person]) {
            row.breakdown[app] = tokens * multiplier;
            row.totalTokens += tokens * multiplier;
        }
    }
    return row;
}

void rank(std::vector<LeaderboardRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const LeaderboardRow& a, const LeaderboardRow& b) { return a.totalTokens > b.totalTokens; });
    qint64 position = 0;
    for (LeaderboardRow& row : rows)
        row.rank = ++position;
}

std::vector<LeaderboardRow> leaderboard(const UserProfile& profile, Timeframe timeframe,
                                        const AppTokenMap& currentBreakdown) {
    const qint64 m = multiplier(timeframe);
    LeaderboardRow user;
    user.id = profile.id;
    user.handle = profile.handle;
    user.avatarDataURL = profile.avatarDataURL;
    user.breakdown = currentBreakdown;
    for (const auto& [app, tokens] : currentBreakdown)
        user.totalTokens = saturatingAdd(user.totalTokens, tokens);
    user.isCurrentUser = true;
    std::vector<LeaderboardRow> rows{
        user,
        demoRow(QStringLiteral("Wynn Larch"), 0, m, wynnAvatarDataURL()),
        demoRow(QStringLiteral("tern"), 1, m, std::nullopt),
        demoRow(QStringLiteral("ibis"), 2, m, std::nullopt),
    };
    rank(rows);
    return rows;
}

} // namespace burnboard::DemoDataProvider
