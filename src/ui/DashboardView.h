#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;

namespace burnboard {

class AppState;
class AvatarView;
class CurrentUserCard;
class CursorAPIKeyCard;
class Dot;
class FriendsCard;
class LeaderboardCard;
class RefreshButton;
class RoundedBox;
class SegmentedControl;
class SettingsView;

// The screen once a profile exists: header with the invite action and the settings gear,
// the timeframe switch, the cards, and the footer with the sync status and refresh.
class DashboardView : public QWidget {
    Q_OBJECT
public:
    static constexpr int inviteCopiedMilliseconds = 1400;
    explicit DashboardView(AppState& state, QWidget* parent = nullptr);

    QLabel* handleText() const { return m_handle; }
    QPushButton* inviteButton() const { return m_invite; }
    QPushButton* settingsButton() const { return m_gear; }
    // "1 request" while friend requests wait for an answer; it leads to them.
    QPushButton* requestsButton() const { return m_requests; }
    SegmentedControl* timeframeSwitch() const { return m_timeframe; }
    CurrentUserCard* currentUserCard() const { return m_userCard; }
    RoundedBox* demoBanner() const { return m_demoBanner; }
    QPushButton* demoOffButton() const { return m_demoOff; }
    CursorAPIKeyCard* cursorCard() const { return m_cursorCard; }
    LeaderboardCard* leaderboardCard() const { return m_leaderboardCard; }
    FriendsCard* friendsCard() const { return m_friendsCard; }
    class HandleNotice* handleNotice() const {
        return m_handleNotice;
    }
    QScrollArea* scrollArea() const { return m_scroll; }
    Dot* statusDot() const { return m_dot; }
    QLabel* statusText() const { return m_status; }
    RefreshButton* refreshButton() const { return m_refresh; }
    SettingsView* settings() const;
    bool copiedInvite() const { return m_copiedInvite; }

    void copyInvite(const QString& code);
    void showSettings();

private:
    QWidget* makeHeader();
    QWidget* makeFooter();
    void render();
    void setCopiedInvite(bool copied);

    AppState& m_state;
    AvatarView* m_avatar = nullptr;
    QLabel* m_handle = nullptr;
    QPushButton* m_invite = nullptr;
    QPushButton* m_gear = nullptr;
    SegmentedControl* m_timeframe;
    QScrollArea* m_scroll;
    QPushButton* m_requests = nullptr;
    CurrentUserCard* m_userCard;
    RoundedBox* m_demoBanner;
    QPushButton* m_demoOff;
    CursorAPIKeyCard* m_cursorCard;
    LeaderboardCard* m_leaderboardCard;
    FriendsCard* m_friendsCard;
    class HandleNotice* m_handleNotice;
    Dot* m_dot = nullptr;
    QLabel* m_status = nullptr;
    RefreshButton* m_refresh = nullptr;
    bool m_copiedInvite = false;
    QPointer<SettingsView> m_settings;
};

} // namespace burnboard
