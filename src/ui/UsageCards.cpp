#include "UsageCards.h"

#include "AvatarView.h"
#include "CursorKeyFields.h"
#include "LeaderboardText.h"
#include "model/TokenText.h"
#include "state/AppState.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace burnboard {

namespace {
// "Sample" on a figure demo mode made up, so nobody takes it for a real count.
QWidget* makeSampleMark() {
    //: Mark on a made-up figure of demo mode
    auto* text = Style::label(QCoreApplication::translate("UsageCards", "Sample"), Style::Text::caption2, QFont::Bold,
                              Style::Tone::secondary);
    text->setObjectName(QStringLiteral("sample"));
    auto* box = capsuleLabel(
        text, [](const QPalette& p) { return Style::secondary(p, 0.14); }, 6, 2);
    box->setObjectName(QStringLiteral("sampleMark"));
    return box;
}
} // namespace

CurrentUserCard::CurrentUserCard(AppState& state, QWidget* parent) : CleanCard(std::nullopt, parent), m_state(state) {
    auto* row = new QHBoxLayout;
    auto* figures = new QVBoxLayout;
    figures->setSpacing(4);
    m_title = Style::label({}, Style::Text::caption, QFont::Normal, Style::Tone::secondary);
    m_total = new QLabel;
    m_total->setFont(Style::monospacedDigits(Style::fontOfSize(38, QFont::Bold)));
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(m_title);
    m_sample = makeSampleMark();
    titleRow->addWidget(m_sample);
    titleRow->addStretch(1);
    figures->addLayout(titleRow);
    figures->addWidget(m_total);
    m_thisComputer = Style::label({}, Style::Text::caption, QFont::Normal, Style::Tone::secondary);
    m_thisComputer->setObjectName(QStringLiteral("thisComputer"));
    figures->addWidget(m_thisComputer);
    row->addLayout(figures);
    row->addStretch(1);

    auto* badge = new RoundedBox(14, [](const QPalette& p) { return Style::withOpacity(Style::accent(p), 0.12); });
    auto* badgeStack = new QVBoxLayout(badge);
    badgeStack->setContentsMargins(13, 10, 13, 10);
    badgeStack->setSpacing(5);
    //: The user's place on the leaderboard
    auto* rankTitle = Style::label(tr("Rank"), Style::Text::caption, QFont::Normal, Style::Tone::secondary);
    m_rank = new QLabel;
    m_rank->setFont(Style::monospacedDigits(Style::fontOfSize(26, QFont::Bold)));
    badgeStack->addWidget(rankTitle, 0, Qt::AlignRight);
    badgeStack->addWidget(m_rank, 0, Qt::AlignRight);
    row->addWidget(badge, 0, Qt::AlignVCenter);
    contentLayout()->setSpacing(16);
    contentLayout()->addLayout(row);

    connect(&m_state, &AppState::dataChanged, this, &CurrentUserCard::render);
    connect(&m_state, &AppState::selectedTimeframeChanged, this, &CurrentUserCard::render);
    connect(&m_state, &AppState::leaderboardRowsChanged, this, &CurrentUserCard::render);
    render();
}

QString CurrentUserCard::title(Timeframe timeframe) {
    switch (timeframe) {
    //: Title over the user's token total for the day
    case Timeframe::today: return tr("Today");
    case Timeframe::week: return tr("This week");
    case Timeframe::month: return tr("This month");
    }
    return {};
}

void CurrentUserCard::render() {
    m_title->setText(title(m_state.selectedTimeframe()));
    // The same figure as the user's row and the tray: every computer of the profile, with this
    // one's part beside it when others add to it.
    const qint64 here = m_state.currentTotal();
    const qint64 all = m_state.demoMode() ? here : m_state.currentProfileTotal();
    m_total->setText(exactTokenString(all));
    //: %1 is a number of tokens
    m_thisComputer->setText(tr("%1 on this computer").arg(exactTokenString(here)));
    m_thisComputer->setVisible(all != here);
    m_rank->setText(LeaderboardText::rankText(m_state.currentRank()));
    m_sample->setVisible(m_state.demoMode());
}

CursorAPIKeyCard::CursorAPIKeyCard(AppState& state, QWidget* parent)
    : CleanCard(tr("Cursor Usage"), parent), m_state(state) {
    auto* stack = contentLayout();
    stack->setSpacing(10);
    auto* intro = Style::label(tr("Connect your Cursor Admin API key to see exact token usage here."),
                               Style::Text::callout, QFont::DemiBold);
    Style::wrap(intro);
    stack->addWidget(intro);
    m_fields = new CursorKeyFields;
    stack->addWidget(m_fields);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_connect = m_fields->makeConnectButton(m_state);
    row->addWidget(m_connect);
    auto* note = Style::label(tr("Key stays in the system keyring."), Style::Text::caption2, QFont::Normal,
                              Style::Tone::secondary);
    Style::wrap(note);
    row->addWidget(note, 1, Qt::AlignVCenter);
    stack->addLayout(row);
}

LeaderboardRowView::LeaderboardRowView(const LeaderboardRow& row, bool sample, std::function<void()> remove,
                                       QWidget* parent)
    : RoundedBox(13, {}, parent), m_row(row) {
    const bool mine = row.isCurrentUser;
    setFill([mine](const QPalette& p) {
        return mine ? Style::withOpacity(Style::accent(p), 0.10) : Style::secondary(p, 0.07);
    });
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 9, 10, 9);
    layout->setSpacing(11);
    layout->addWidget(new AvatarView(row.handle, row.avatarDataURL, 34));
    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    // Digits in the text's own colour: the dimmed one was faint in dark schemes.
    auto* rank = Style::label(row.rankDisplay(), Style::Text::caption, QFont::Bold,
                              mine ? Style::Tone::accent : Style::Tone::primary);
    rank->setObjectName(QStringLiteral("rank"));
    rank->setFont(Style::monospacedDigits(rank->font()));
    auto* name = Style::label(LeaderboardText::displayName(row.handle), Style::Text::callout,
                              mine ? QFont::Bold : QFont::DemiBold);
    name->setObjectName(QStringLiteral("name"));
    Style::elide(name);
    nameRow->addWidget(rank);
    nameRow->addWidget(name, 1);
    if (sample)
        nameRow->addWidget(makeSampleMark());
    text->addLayout(nameRow);
    auto* summary =
        Style::label(row.figureKnown ? LeaderboardText::appSummary(row.breakdown) : tr("No figure from the server yet"),
                     Style::Text::caption2, QFont::Normal, Style::Tone::secondary);
    summary->setObjectName(QStringLiteral("summary"));
    // Wrapped, not elided: with a larger font the last assistant's count would go.
    Style::wrap(summary);
    text->addWidget(summary);
    layout->addLayout(text, 1);
    layout->setAlignment(text, Qt::AlignVCenter); // a wrapped summary keeps its own height
    // A friend the server has not given a figure for yet: unknown, not 0.
    auto* total = Style::label(row.figureKnown ? tokenAbbreviation(row.totalTokens) : QStringLiteral("–"),
                               Style::Text::callout, QFont::Bold);
    total->setObjectName(QStringLiteral("total"));
    total->setFont(Style::monospacedDigits(total->font()));
    if (!row.asOf) {
        layout->addWidget(total);
    } else {
        // A friend's figure the server gave a while ago: how old it is, under it.
        auto* figure = new QVBoxLayout;
        figure->setSpacing(1);
        figure->addWidget(total, 0, Qt::AlignRight);
        auto* age = Style::label(LeaderboardText::asOfText(*row.asOf, QDateTime::currentDateTimeUtc()),
                                 Style::Text::caption2, QFont::Normal, Style::Tone::secondary);
        age->setObjectName(QStringLiteral("asOf"));
        figure->addWidget(age, 0, Qt::AlignRight);
        layout->addLayout(figure);
        layout->setAlignment(figure, Qt::AlignVCenter);
    }
    if (!remove)
        return;
    m_menu = new QToolButton;
    m_menu->setText(QStringLiteral("⋯"));
    //: Followed by a friend's name; the button opens a menu of what can be done with the friend
    m_menu->setAccessibleName(tr("More for ") + LeaderboardText::displayName(row.handle));
    m_menu->setAutoRaise(true);
    m_menu->setPopupMode(QToolButton::InstantPopup);
    m_menu->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(m_menu);
    menu->addAction(tr("Remove Friend…"), this, std::move(remove));
    m_menu->setMenu(menu);
    layout->addWidget(m_menu);
}

LeaderboardCard::LeaderboardCard(AppState& state, QWidget* parent)
    : CleanCard(tr("Leaderboard"), parent), m_state(state) {
    m_empty = Style::label(tr("No leaderboard rows yet."), Style::Text::callout, QFont::Normal, Style::Tone::secondary);
    contentLayout()->addWidget(m_empty);
    m_rows = new QWidget;
    auto* rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    contentLayout()->addWidget(m_rows);
    connect(&m_state, &AppState::leaderboardRowsChanged, this, &LeaderboardCard::render);
    render();
}

std::vector<LeaderboardRowView*> LeaderboardCard::rowViews() const {
    std::vector<LeaderboardRowView*> views;
    for (int i = 0; i < m_rows->layout()->count(); ++i)
        if (auto* view = qobject_cast<LeaderboardRowView*>(m_rows->layout()->itemAt(i)->widget()))
            views.push_back(view);
    return views;
}

void LeaderboardCard::render() {
    const std::vector<LeaderboardRow>& rows = m_state.leaderboardRows();
    const bool sample = m_state.demoMode();
    if (m_rendered && rows == m_shown && sample == m_shownSample)
        return;
    m_rendered = true;
    m_shown = rows;
    m_shownSample = sample;
    m_empty->setVisible(rows.empty());
    m_rows->setVisible(!rows.empty());
    clearLayout(m_rows->layout());
    const std::vector<Friend> friends = m_state.acceptedFriends();
    for (const LeaderboardRow& row : rows) {
        std::function<void()> remove;
        const auto person =
            std::find_if(friends.begin(), friends.end(), [&](const Friend& f) { return f.id == row.id; });
        if (!sample && !row.isCurrentUser && person != friends.end())
            remove = [this, person = *person] { confirmRemoval(person); };
        m_rows->layout()->addWidget(new LeaderboardRowView(row, sample, std::move(remove)));
    }
}

void LeaderboardCard::confirmRemoval(const Friend& person) {
    const QString name = LeaderboardText::displayName(person.handle);
    auto* box = new QMessageBox(QMessageBox::Question, tr("Remove Friend"),
                                tr("Remove %1 from your friends?").arg(name), QMessageBox::Cancel, this);
    box->setObjectName(QStringLiteral("removeFriend"));
    box->setInformativeText(tr("You will no longer see each other's totals. To be friends again, one of "
                               "you sends a new request."));
    //: Button: confirms removing the friend
    QPushButton* remove = box->addButton(tr("Remove"), QMessageBox::DestructiveRole);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::finished, this, [this, box, remove, person] {
        box->deleteLater();
        if (box->clickedButton() == remove)
            m_state.startJob([state = &m_state, person] { return state->removeFriend(person); });
    });
    box->open();
}

} // namespace burnboard
