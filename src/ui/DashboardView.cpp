#include "DashboardView.h"

#include "AvatarView.h"
#include "Clipboard.h"
#include "Components.h"
#include "Controls.h"
#include "FriendsCard.h"
#include "HandleNotice.h"
#include "Icons.h"
#include "SettingsView.h"
#include "TrayTitle.h"
#include "UsageCards.h"
#include "model/JoinLink.h"
#include "state/AppState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace burnboard {

DashboardView::DashboardView(AppState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(makeHeader());

    // The timeframes' own names are data (documents, the server); these are words.
    const QStringList names{tr("Today"), tr("Week"), tr("Month")};
    m_timeframe = new SegmentedControl(tr("Timeframe"), names);
    auto* timeframeBox = new QHBoxLayout;
    timeframeBox->setContentsMargins(16, 0, 16, 12);
    timeframeBox->addWidget(m_timeframe);
    stack->addLayout(timeframeBox);
    connect(m_timeframe, &SegmentedControl::chosen, this,
            [this](int index) { m_state.setTimeframe(allTimeframes[size_t(index)]); });

    auto* column = new QWidget;
    auto* cards = new QVBoxLayout(column);
    cards->setContentsMargins(16, 0, 16, 14);
    cards->setSpacing(12);
    // In demo mode one line says so, with the way out.
    m_demoBanner = new RoundedBox(10, [](const QPalette& p) { return Style::secondary(p, 0.10); });
    auto* banner = new QHBoxLayout(m_demoBanner);
    banner->setContentsMargins(12, 8, 8, 8);
    auto* bannerText = Style::label(tr("Demo mode: these figures are samples."), Style::Text::caption, QFont::DemiBold,
                                    Style::Tone::secondary);
    Style::wrap(bannerText);
    banner->addWidget(bannerText, 1);
    //: Button: ends demo mode
    m_demoOff = new QPushButton(tr("Turn Off"));
    banner->addWidget(m_demoOff);
    connect(m_demoOff, &QPushButton::clicked, this, [this] { m_state.setDemoMode(false); });
    cards->addWidget(m_demoBanner);
    m_handleNotice = new HandleNotice(m_state);
    cards->addWidget(m_handleNotice);
    m_userCard = new CurrentUserCard(m_state);
    m_cursorCard = new CursorAPIKeyCard(m_state);
    m_leaderboardCard = new LeaderboardCard(m_state);
    m_friendsCard = new FriendsCard(m_state);
    for (QWidget* card : std::initializer_list<QWidget*>{m_userCard, m_cursorCard, m_leaderboardCard, m_friendsCard})
        cards->addWidget(card);
    cards->addStretch(1);
    // A bar when the cards outgrow the window, so what lies below is seen to be there.
    m_scroll = columnScrollArea(column, true);
    stack->addWidget(m_scroll, 1);
    stack->addWidget(makeFooter());

    connect(&m_state, &AppState::dataChanged, this, &DashboardView::render);
    connect(&m_state, &AppState::selectedTimeframeChanged, this, &DashboardView::render);
    connect(&m_state, &AppState::apiKeyConnectionsChanged, this, &DashboardView::render);
    connect(&m_state, &AppState::syncStatusChanged, this, &DashboardView::render);
    connect(&m_state, &AppState::isRefreshingChanged, this, &DashboardView::render);
    render();
}

QWidget* DashboardView::makeHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 14, 16, 12);
    row->setSpacing(12);
    if (const auto& profile = m_state.profile()) {
        m_avatar = new AvatarView(profile->handle, profile->avatarDataURL, 38);
        row->addWidget(m_avatar);
        auto* text = new QVBoxLayout;
        text->setSpacing(3);
        m_handle = Style::label({}, Style::Text::headline);
        Style::elide(m_handle);
        text->addWidget(m_handle);
        m_invite = plainButton(tr("click to invite friends"));
        m_invite->setFont(Style::font(Style::Text::caption));
        QPalette p = m_invite->palette();
        p.setColor(QPalette::ButtonText, Style::secondary(p));
        m_invite->setPalette(p);
        connect(m_invite, &QPushButton::clicked, this, [this] {
            if (const auto& profile = m_state.profile())
                copyInvite(profile->inviteCode);
        });
        text->addWidget(m_invite, 0, Qt::AlignLeft);
        // The name takes the room up to the gear and elides there.
        row->addLayout(text, 1);
        m_requests = new QPushButton;
        m_requests->setObjectName(QStringLiteral("requestCount"));
        m_requests->setCursor(Qt::PointingHandCursor);
        m_requests->setStyleSheet(Style::prominentButtonStyle() +
                                  QStringLiteral("QPushButton { padding: 4px 10px; border-radius: 12px; }"));
        connect(m_requests, &QPushButton::clicked, this,
                [this] { m_scroll->ensureWidgetVisible(m_friendsCard, 0, 0); });
        row->addWidget(m_requests);
    } else {
        row->addWidget(new AppMark);
        row->addStretch(1);
    }
    auto* gearBox = new RoundedBox(15, [](const QPalette& p) { return Style::material(p); });
    gearBox->setFixedSize(30, 30);
    auto* gearLayout = new QHBoxLayout(gearBox);
    gearLayout->setContentsMargins(0, 0, 0, 0);
    m_gear = new QPushButton;
    m_gear->setFlat(true);
    m_gear->setAccessibleName(tr("Settings"));
    m_gear->setToolTip(tr("Settings"));
    m_gear->setCursor(Qt::PointingHandCursor);
    m_gear->setIcon(QIcon(Icons::symbol(QStringLiteral("gearshape"), palette().color(QPalette::WindowText), 15)));
    m_gear->setIconSize(QSize(15, 15));
    m_gear->setFixedSize(30, 30);
    m_gear->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    gearLayout->addWidget(m_gear);
    connect(m_gear, &QPushButton::clicked, this, &DashboardView::showSettings);
    row->addWidget(gearBox);
    return header;
}

QWidget* DashboardView::makeFooter() {
    auto* footer = new RoundedBox(0, [](const QPalette& p) { return Style::material(p); });
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    m_dot = new Dot(7);
    row->addWidget(m_dot);
    m_status = Style::label({}, Style::Text::caption2, QFont::Normal, Style::Tone::secondary);
    m_status->setTextFormat(Qt::PlainText); // shown verbatim
    Style::elide(m_status);
    row->addWidget(m_status, 1);
    m_refresh = new RefreshButton;
    connect(m_refresh, &RefreshButton::clicked, this,
            [state = &m_state] { state->startJob([state] { return state->refreshAll(); }); });
    row->addWidget(m_refresh);
    return footer;
}

void DashboardView::render() {
    if (const auto& profile = m_state.profile(); profile && m_avatar) {
        m_avatar->setPerson(profile->handle, profile->avatarDataURL);
        Style::setElidedText(m_handle, QStringLiteral("@") + profile->handle);
    }
    for (size_t i = 0; i < allTimeframes.size(); ++i)
        if (allTimeframes[i] == m_state.selectedTimeframe())
            m_timeframe->setSelected(int(i));
    m_cursorCard->setVisible(!m_state.hasAPIKey(CodingApp::cursor));
    m_demoBanner->setVisible(m_state.demoMode());
    if (m_requests) {
        const int requests = m_state.incomingRequestCount();
        m_requests->setVisible(requests > 0);
        m_requests->setText(requests == 1 ? tr("1 request") : tr("%1 requests").arg(requests));
        //: Follows "1 friend request" or "%1 friend requests"
        m_requests->setToolTip(TrayTitle::requestsText(requests) + tr(" waiting for your answer"));
    }
    const bool synced = m_state.syncStatus() == QLatin1String("Synced");
    m_dot->setColor(synced ? Style::green() : Style::secondary(palette(), 0.45));
    Style::setElidedText(m_status, m_state.syncStatus());
    m_refresh->setSpinning(m_state.isRefreshing());
}

void DashboardView::copyInvite(const QString& code) {
    // The link opens the board in a friend's app; the code stays in the friends card to be
    // read aloud. A server without a usable address gets the code alone.
    const QString link = JoinLink::inviteURL(m_state.backendURL(), code);
    Clipboard::copyText(link.isEmpty() ? code : link);
    setCopiedInvite(true);
    // Every press schedules its own reset; none is cancelled.
    QTimer::singleShot(inviteCopiedMilliseconds, this, [this] { setCopiedInvite(false); });
}

void DashboardView::setCopiedInvite(bool copied) {
    m_copiedInvite = copied;
    if (m_invite)
        m_invite->setText(copied ? tr("invite link copied") : tr("click to invite friends"));
}

SettingsView* DashboardView::settings() const { return m_settings.data(); }

void DashboardView::showSettings() {
    if (m_settings && m_settings->isVisible())
        return;
    auto* sheet = new SettingsView(m_state, window());
    m_settings = sheet;
    // The sheet belongs to the window: a reset replaces this dashboard while it is open.
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    sheet->open();
}

} // namespace burnboard
