#include "FriendsCard.h"

#include "Clipboard.h"
#include "ViewJob.h"
#include "model/JoinLink.h"
#include "state/AppState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace burnboard {

FriendRequestRow::FriendRequestRow(AppState& state, const Friend& person, QWidget* parent)
    : RoundedBox(
          12, [](const QPalette& p) { return Style::secondary(p, 0.07); }, parent),
      m_friend(person) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* handle = Style::label(QStringLiteral("@") + person.handle, Style::Text::callout, QFont::DemiBold);
    handle->setObjectName(QStringLiteral("handle"));
    Style::elide(handle);
    text->addWidget(handle);
    const bool incoming = person.direction == FriendRequestDirection::inbound;
    text->addWidget(Style::label(incoming ? tr("Incoming request")
                                          //: A friend request sent and not answered yet
                                          : tr("Pending"),
                                 Style::Text::caption2, QFont::Normal, Style::Tone::secondary));
    row->addLayout(text, 1);
    if (!incoming) {
        auto* cancel = new QPushButton(tr("Cancel Request"));
        connect(cancel, &QPushButton::clicked, this,
                [&state, person] { state.startJob([&state, person] { return state.removeFriend(person); }); });
        row->addWidget(cancel);
        return;
    }
    // Stays pressable while an answer is on its way: a second press sends a second answer.
    for (const auto& [title, status] : {std::pair{tr("Accept"), FriendRequestStatus::accepted},
                                        std::pair{tr("Decline"), FriendRequestStatus::declined}}) {
        auto* button = new QPushButton(title);
        connect(button, &QPushButton::clicked, this, [&state, person, status = status] {
            state.startJob([&state, person, status] { return state.respondToRequest(person, status); });
        });
        row->addWidget(button);
    }
}

FriendsCard::FriendsCard(AppState& state, QWidget* parent) : CleanCard(tr("Friends"), parent), m_state(state) {
    m_body = new QWidget;
    auto* outer = new QVBoxLayout(m_body);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);
    m_noServer = makeNoServer();
    outer->addWidget(m_noServer);
    m_removed = Style::label(AppState::computerRemovedStatus(), Style::Text::callout, QFont::Normal, Style::Tone::red);
    m_removed->setObjectName(QStringLiteral("computerRemoved"));
    Style::wrap(m_removed);
    outer->addWidget(m_removed);
    m_withServer = new QWidget;
    auto* stack = new QVBoxLayout(m_withServer);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    outer->addWidget(m_withServer);

    auto* invite = new QHBoxLayout;
    //: Label beside the user's invite code
    invite->addWidget(Style::label(tr("Invite"), Style::Text::callout, QFont::Normal, Style::Tone::secondary));
    invite->addStretch(1);
    m_code = Style::label({}, Style::Text::callout, QFont::Bold);
    m_code->setFont(Style::monospaced(m_code->font()));
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    invite->addWidget(capsuleLabel(
        m_code, [](const QPalette& p) { return Style::secondary(p, 0.10); }, 10, 5));
    m_copyLink = new QPushButton(tr("Copy invite link"));
    Style::keepPadding(m_copyLink);
    invite->addWidget(m_copyLink);
    stack->addLayout(invite);
    m_noLink = Style::label(tr("Invite links need a server reached over HTTPS, or one on this computer or "
                               "your home network. Friends can still add you by your code."),
                            Style::Text::caption2, QFont::Normal, Style::Tone::secondary);
    m_noLink->setObjectName(QStringLiteral("noInviteLink"));
    Style::wrap(m_noLink);
    stack->addWidget(m_noLink);

    auto* request = new QHBoxLayout;
    request->setSpacing(8);
    m_input = new QLineEdit;
    m_input->setPlaceholderText(tr("Handle or share code"));
    m_input->setAccessibleName(tr("Handle or share code"));
    //: Button: sends a friend request to the handle or code typed
    m_add = new QPushButton(tr("Add"));
    m_add->setEnabled(false);
    request->addWidget(m_input, 1);
    request->addWidget(m_add);
    stack->addLayout(request);

    // A flood of requests from strangers is cleared in one press, not one row at a time.
    m_declineAll = new QPushButton(tr("Decline All Requests"));
    m_declineAll->setObjectName(QStringLiteral("declineAll"));
    stack->addWidget(m_declineAll, 0, Qt::AlignRight);
    connect(m_declineAll, &QPushButton::clicked, this,
            [this] { m_state.startJob([state = &m_state] { return state->declineAllRequests(); }); });

    m_pending = new QWidget;
    auto* pending = new QVBoxLayout(m_pending);
    pending->setContentsMargins(0, 0, 0, 0);
    pending->setSpacing(8);
    outer->addWidget(m_pending);
    contentLayout()->addWidget(m_body);

    connect(m_input, &QLineEdit::textChanged, this,
            [this] { m_add->setEnabled(!m_input->text().trimmed().isEmpty()); });
    connect(m_add, &QPushButton::clicked, this, &FriendsCard::add);
    connect(m_copyLink, &QPushButton::clicked, this, &FriendsCard::copyInviteLink);
    connect(&m_state, &AppState::dataChanged, this, &FriendsCard::render);
    render();
}

QWidget* FriendsCard::makeNoServer() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* said = Style::label(tr("Friends need a server. You are counting on this computer only: join a "
                                 "friend's board with their invite link, or host a board for your "
                                 "friends here."),
                              Style::Text::callout, QFont::Normal, Style::Tone::secondary);
    Style::wrap(said);
    layout->addWidget(said);
    auto* buttons = new QHBoxLayout;
    m_joinButton = new QPushButton(tr("Join with an invite link"));
    m_hostButton = new QPushButton(tr("Host a board"));
    m_hostButton->setToolTip(tr("Runs the leaderboard server on this computer for your friends"));
    buttons->addWidget(m_joinButton);
    buttons->addWidget(m_hostButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    m_joinRow = new QWidget;
    auto* join = new QHBoxLayout(m_joinRow);
    join->setContentsMargins(0, 0, 0, 0);
    m_joinLink = new QLineEdit;
    //: The shape of an invite link; only the word CODE may change
    m_joinLink->setPlaceholderText(tr("https://…/join/CODE"));
    m_joinLink->setAccessibleName(tr("Invite link"));
    join->addWidget(m_joinLink, 1);
    //: Button: joins the board the typed invite link names
    auto* go = new QPushButton(tr("Join"));
    join->addWidget(go);
    m_joinRow->setVisible(false);
    layout->addWidget(m_joinRow);
    m_joinProblem = Style::label({}, Style::Text::caption, QFont::Normal, Style::Tone::red);
    m_joinProblem->setTextFormat(Qt::PlainText);
    Style::wrap(m_joinProblem);
    m_joinProblem->setVisible(false);
    layout->addWidget(m_joinProblem);
    connect(m_joinButton, &QPushButton::clicked, this, [this] {
        m_joinRow->setVisible(true);
        m_joinLink->setFocus();
    });
    connect(go, &QPushButton::clicked, this, &FriendsCard::joinWithTypedLink);
    connect(m_joinLink, &QLineEdit::returnPressed, this, &FriendsCard::joinWithTypedLink);
    connect(m_hostButton, &QPushButton::clicked, &m_state, &AppState::hostBoardRequested);
    return box;
}

void FriendsCard::joinWithTypedLink() {
    QString error;
    if (!JoinLink::parse(m_joinLink->text(), &error)) {
        // A code alone names no server: there is none to send it to yet.
        if (JoinLink::isInviteCode(m_joinLink->text().trimmed().toUpper()))
            error = tr("A code alone does not say which server it is on: paste the whole link.");
        m_joinProblem->setText(error);
        m_joinProblem->setVisible(true);
        return;
    }
    m_joinProblem->setVisible(false);
    emit m_state.linkEntered(m_joinLink->text());
    m_joinLink->clear();
    m_joinRow->setVisible(false);
}

void FriendsCard::add() {
    // The text as it is now, untrimmed; the field empties once the server took the request,
    // and keeps what was typed when it did not, to be corrected.
    const QString text = m_input->text();
    auto sent = std::make_shared<bool>(false);
    startViewJob<FriendsCard>(
        m_state, this,
        [state = &m_state, text, sent]() -> QCoro::Task<> {
            QCoro::Task<bool> request = state->sendFriendRequest(text);
            *sent = co_await request;
        },
        [sent](FriendsCard* card) {
            if (*sent)
                card->m_input->clear();
        });
}

void FriendsCard::copyInviteLink() {
    const auto& profile = m_state.profile();
    if (!profile)
        return;
    Clipboard::copyText(JoinLink::inviteURL(m_state.backendURL(), profile->inviteCode));
    m_copyLink->setText(tr("Link copied"));
    QTimer::singleShot(1400, this, [this] { m_copyLink->setText(tr("Copy invite link")); });
}

std::vector<FriendRequestRow*> FriendsCard::requestRows() const {
    std::vector<FriendRequestRow*> rows;
    for (int i = 0; i < m_pending->layout()->count(); ++i)
        if (auto* row = qobject_cast<FriendRequestRow*>(m_pending->layout()->itemAt(i)->widget()))
            rows.push_back(row);
    return rows;
}

void FriendsCard::render() {
    const auto& profile = m_state.profile();
    m_body->setVisible(profile.has_value());
    // Removed from the profile on another computer: nothing here acts for it any more.
    const bool removed = m_state.computerRemoved();
    m_removed->setVisible(removed);
    m_noServer->setVisible(!m_state.hasServer() && !removed);
    m_withServer->setVisible(m_state.hasServer() && !removed);
    if (profile) {
        m_code->setText(profile->inviteCode);
        // Friends' apps open only links to servers they may talk to.
        const bool usable = JoinLink::isAcceptableServer(QUrl(m_state.backendURL().trimmed(), QUrl::StrictMode)) &&
                            !JoinLink::inviteURL(m_state.backendURL(), profile->inviteCode).isEmpty();
        m_copyLink->setEnabled(usable);
        m_copyLink->setToolTip(usable ? tr("A link that opens your board in a friend's Burnboard") : QString());
        m_noLink->setVisible(!usable);
    }
    const std::vector<Friend> pending = m_state.pendingFriends();
    m_declineAll->setVisible(std::count_if(pending.begin(), pending.end(), [](const Friend& person) {
                                 return person.direction == FriendRequestDirection::inbound;
                             }) >= declineAllFrom);
    // Requests belong to a server: without one there is nobody to answer.
    m_pending->setVisible(!pending.empty() && m_state.hasServer() && !removed);
    if (m_rendered && pending == m_shown)
        return;
    m_rendered = true;
    m_shown = pending;
    clearLayout(m_pending->layout());
    for (const Friend& person : pending)
        m_pending->layout()->addWidget(new FriendRequestRow(m_state, person));
}

} // namespace burnboard
