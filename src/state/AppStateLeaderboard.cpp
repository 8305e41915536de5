// The leaderboard rows and the people in the tray title.
#include "AppState.h"

#include "DemoDataProvider.h"

#include <algorithm>
#include <QHash>

namespace burnboard {

namespace {

LeaderboardRow userRow(const UserProfile& profile, const AppTokenMap& breakdown) {
    LeaderboardRow row;
    row.id = profile.id;
    row.handle = profile.handle;
    row.avatarDataURL = profile.avatarDataURL;
    row.breakdown = breakdown;
    row.totalTokens = sumOf(breakdown);
    row.isCurrentUser = true;
    return row;
}

LeaderboardRow zeroFriendRow(const Friend& person) {
    LeaderboardRow row;
    row.id = person.id;
    row.handle = person.handle;
    row.avatarDataURL = person.avatarDataURL;
    return row;
}

void sortByTotal(std::vector<LeaderboardRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const LeaderboardRow& a, const LeaderboardRow& b) { return a.totalTokens > b.totalTokens; });
}

} // namespace

void AppState::rebuildLeaderboard() {
    if (!m_data.profile) {
        setLeaderboardRows({});
        if (onMenuBarContentChange)
            onMenuBarContentChange({});
        return;
    }
    const AppTokenMap current = breakdown(m_selectedTimeframe);
    if (m_data.demoMode) {
        setLeaderboardRows(DemoDataProvider::leaderboard(*m_data.profile, m_selectedTimeframe, current));
        m_todayMenuRows = DemoDataProvider::leaderboard(*m_data.profile, Timeframe::today, breakdown(Timeframe::today));
    } else {
        std::vector<LeaderboardRow> rows{userRow(*m_data.profile, current)};
        for (const Friend& person : acceptedFriends())
            rows.push_back(zeroFriendRow(person));
        DemoDataProvider::rank(rows);
        setLeaderboardRows(std::move(rows));
        m_todayMenuRows = localRowsForToday(*m_data.profile);
    }
    saveAndRefreshMenuTitle();
}

std::vector<LeaderboardRow> AppState::localRowsForToday(const UserProfile& profile) const {
    std::vector<LeaderboardRow> rows{userRow(profile, breakdown(Timeframe::today))};
    for (const Friend& person : acceptedFriends())
        rows.push_back(zeroFriendRow(person));
    return rows;
}

std::optional<qint64> AppState::currentRank() const {
    for (const LeaderboardRow& row : m_leaderboardRows)
        if (row.isCurrentUser)
            return row.rank;
    return std::nullopt;
}

std::vector<MenuBarEntry> AppState::menuBarEntries() const {
    if (!m_data.profile)
        return {};
    const qint64 todayTotal = sumOf(breakdown(Timeframe::today));
    const std::vector<LeaderboardRow> source =
        m_todayMenuRows.empty() ? localRowsForToday(*m_data.profile) : m_todayMenuRows;
    QHash<QUuid, const LeaderboardRow*> byId;
    for (const LeaderboardRow& row : source)
        if (!row.isCurrentUser)
            byId.insert(row.id, &row); // a later duplicate replaces the earlier one
    std::vector<LeaderboardRow> friends;
    for (const Friend& person : acceptedFriends()) {
        auto it = byId.find(person.id);
        friends.push_back(it == byId.end() ? zeroFriendRow(person) : **it);
    }
    sortByTotal(friends);
    std::vector<MenuBarEntry> entries{{m_data.profile->handle, m_data.profile->avatarDataURL, todayTotal, m_data.demoMode}};
    for (const LeaderboardRow& row : friends)
        entries.push_back({row.handle, row.avatarDataURL, row.totalTokens});
    return entries;
}

} // namespace burnboard
