// The leaderboard rows and the people in the tray title.
#include "AppState.h"

#include "DemoDataProvider.h"
#include "model/DecimalText.h"

#include <QHash>
#include <algorithm>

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
    if (m_data.demoMode) {
        setLeaderboardRows(
            DemoDataProvider::leaderboard(*m_data.profile, m_selectedTimeframe, breakdown(m_selectedTimeframe)));
    } else if (m_data.computerRemoved) {
        // No longer one of the profile's computers: its own figures alone.
        std::vector<LeaderboardRow> rows{userRow(*m_data.profile, breakdown(m_selectedTimeframe))};
        DemoDataProvider::rank(rows);
        setLeaderboardRows(std::move(rows));
    } else {
        // The user as friends see them: every computer of the profile.
        std::vector<LeaderboardRow> rows{userRow(*m_data.profile, profileBreakdown(m_selectedTimeframe))};
        for (LeaderboardRow& row : friendRows(m_selectedTimeframe))
            rows.push_back(std::move(row));
        DemoDataProvider::rank(rows);
        setLeaderboardRows(std::move(rows));
    }
    saveAndRefreshMenuTitle();
}

AppTokenMap AppState::profileBreakdown(Timeframe timeframe) const {
    AppTokenMap sum = breakdown(timeframe);
    // Only a share of this period: a day that just began has none of yesterday's.
    if (const auto it = m_otherComputers.find(timeframe);
        it != m_otherComputers.end() && it->second.first == start(timeframe))
        for (const auto& [app, tokens] : it->second.second)
            sum[app] = saturatingAdd(sum[app], tokens);
    return sum;
}

const KeptBoard* AppState::keptBoard(Timeframe timeframe) const {
    const std::optional<FriendTotals>& totals = m_data.friendTotals;
    if (!totals || !m_data.profile || totals->userId != m_data.profile->id || totals->backendURL != m_data.backendURL)
        return nullptr;
    const KeptBoard* board = totals->board(timeframe);
    return board && board->periodStart == start(timeframe) ? board : nullptr;
}

bool AppState::keepBoard(Timeframe timeframe, const std::vector<LeaderboardRow>& rows, const UserProfile& viewer,
                         const QString& backendURL) {
    std::optional<FriendTotals>& totals = m_data.friendTotals;
    if (!totals || totals->userId != viewer.id || totals->backendURL != backendURL)
        totals = FriendTotals{backendURL, viewer.id, {}};
    KeptBoard board = burnboard::keptBoard(timeframe, start(timeframe), now(), rows);
    const KeptBoard* old = totals->board(timeframe);
    const bool changed = !old || old->periodStart != board.periodStart || old->friends != board.friends;
    totals->put(std::move(board));
    return changed;
}

std::vector<LeaderboardRow> AppState::friendRows(Timeframe timeframe) const {
    QHash<QUuid, const FriendTotal*> known;
    const KeptBoard* board = keptBoard(timeframe);
    if (board)
        for (const FriendTotal& person : board->friends)
            known.insert(person.id, &person); // a later duplicate replaces the earlier one
    const bool old = board && board->fetchedAt.secsTo(now()) > std::chrono::seconds(friendTotalsFreshFor).count();
    std::vector<LeaderboardRow> rows;
    for (const Friend& person : acceptedFriends()) {
        LeaderboardRow row = zeroFriendRow(person);
        row.figureKnown = false;
        if (const auto it = known.find(person.id); it != known.end()) {
            row.figureKnown = true;
            row.totalTokens = (*it)->totalTokens;
            row.breakdown = (*it)->breakdown;
            if (old)
                row.asOf = board->fetchedAt;
        }
        rows.push_back(std::move(row));
    }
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
    const qint64 todayTotal = sumOf(m_data.demoMode ? breakdown(Timeframe::today) : profileBreakdown(Timeframe::today));
    // Only friends whose figure the server gave: a name with a 0 it did not say is no news.
    std::vector<LeaderboardRow> friends;
    for (LeaderboardRow& row : friendRows(Timeframe::today))
        if (row.figureKnown)
            friends.push_back(std::move(row));
    sortByTotal(friends);
    std::vector<MenuBarEntry> entries{
        {m_data.profile->handle, m_data.profile->avatarDataURL, todayTotal, m_data.demoMode}};
    for (const LeaderboardRow& row : friends)
        entries.push_back({row.handle, row.avatarDataURL, row.totalTokens});
    return entries;
}

} // namespace burnboard
