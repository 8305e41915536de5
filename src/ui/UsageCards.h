#pragma once

#include "Components.h"
#include "model/Friend.h"
#include "model/LeaderboardRow.h"
#include "model/Timeframe.h"

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

namespace burnboard {

class AppState;
class CursorKeyFields;

// The user's own total for the selected timeframe and rank.
class CurrentUserCard : public CleanCard {
    Q_OBJECT
public:
    explicit CurrentUserCard(AppState& state, QWidget* parent = nullptr);
    QLabel* titleText() const { return m_title; }
    QLabel* totalText() const { return m_total; }
    QLabel* rankValue() const { return m_rank; }
    QWidget* sampleMark() const { return m_sample; }
    // "683,897 on this computer", shown while other computers of the profile add to the total.
    QLabel* thisComputerText() const { return m_thisComputer; }
    // "Today", "This week", "This month".
    static QString title(Timeframe timeframe);

private:
    void render();
    AppState& m_state;
    QLabel* m_title;
    QLabel* m_total;
    QLabel* m_thisComputer;
    QLabel* m_rank;
    QWidget* m_sample;
};

// The invitation to connect a Cursor Admin API key, shown while none is connected.
class CursorAPIKeyCard : public CleanCard {
    Q_OBJECT
public:
    explicit CursorAPIKeyCard(AppState& state, QWidget* parent = nullptr);
    CursorKeyFields* fields() const { return m_fields; }
    QPushButton* connectButton() const { return m_connect; }

private:
    AppState& m_state;
    CursorKeyFields* m_fields;
    QPushButton* m_connect;
};

// One person on the leaderboard.
class LeaderboardRowView : public RoundedBox {
    Q_OBJECT
public:
    // `sample`: a figure demo mode made up, marked as such. With `remove`, the row has a
    // menu that offers to end the friendship.
    LeaderboardRowView(const LeaderboardRow& row, bool sample, std::function<void()> remove = {},
                       QWidget* parent = nullptr);
    const LeaderboardRow& row() const { return m_row; }
    QToolButton* menuButton() const { return m_menu; }

private:
    LeaderboardRow m_row;
    QToolButton* m_menu = nullptr;
};

class LeaderboardCard : public CleanCard {
    Q_OBJECT
public:
    explicit LeaderboardCard(AppState& state, QWidget* parent = nullptr);
    std::vector<LeaderboardRowView*> rowViews() const;
    QLabel* emptyText() const { return m_empty; }

private:
    void render();
    void confirmRemoval(const Friend& person);
    AppState& m_state;
    QLabel* m_empty;
    QWidget* m_rows;
    std::vector<LeaderboardRow> m_shown;
    bool m_rendered = false;
    bool m_shownSample = false;
};

} // namespace burnboard
