#pragma once

#include "Components.h"
#include "model/Friend.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace burnboard {

class AppState;

// A pending friend request; the incoming ones can be answered.
class FriendRequestRow : public RoundedBox {
    Q_OBJECT
public:
    FriendRequestRow(AppState& state, const Friend& person, QWidget* parent = nullptr);
    const Friend& person() const { return m_friend; }

private:
    Friend m_friend;
};

// The user's invite code with a button that copies the invite link, the field to send a request by handle or share
// code, and the requests still pending.
class FriendsCard : public CleanCard {
    Q_OBJECT
public:
    explicit FriendsCard(AppState& state, QWidget* parent = nullptr);
    QLineEdit* input() const { return m_input; }
    QPushButton* addButton() const { return m_add; }
    QLabel* inviteCode() const { return m_code; }
    QPushButton* copyLinkButton() const { return m_copyLink; }
    // Why there is no invite link, shown when the server's address cannot carry one.
    QLabel* noLinkReason() const { return m_noLink; }
    std::vector<FriendRequestRow*> requestRows() const;
    // Shown from this many incoming requests.
    static constexpr long declineAllFrom = 3;
    QPushButton* declineAllButton() const { return m_declineAll; }
    // Without a server: what friends need, and the two ways to get there.
    QWidget* noServer() const { return m_noServer; }
    QLabel* removedNotice() const { return m_removed; }
    QPushButton* joinButton() const { return m_joinButton; }
    QLineEdit* joinLinkField() const { return m_joinLink; }
    QPushButton* hostButton() const { return m_hostButton; }

private:
    void render();
    void add();
    void copyInviteLink();
    QWidget* makeNoServer();
    void joinWithTypedLink();

    AppState& m_state;
    QWidget* m_body;
    QLabel* m_code;
    QPushButton* m_copyLink;
    QLabel* m_noLink;
    QLineEdit* m_input;
    QPushButton* m_add;
    QPushButton* m_declineAll;
    QWidget* m_pending;
    QWidget* m_withServer;
    QWidget* m_noServer;
    QLabel* m_removed;
    QPushButton* m_joinButton;
    QWidget* m_joinRow;
    QLineEdit* m_joinLink;
    QLabel* m_joinProblem;
    QPushButton* m_hostButton;
    std::vector<Friend> m_shown;
    bool m_rendered = false;
};

} // namespace burnboard
