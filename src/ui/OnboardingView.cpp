#include "OnboardingView.h"

#include "BackendField.h"
#include "Components.h"
#include "Controls.h"
#include "CursorKeyFields.h"
#include "HandlePreview.h"
#include "Icons.h"
#include "SourceGroups.h"
#include "Style.h"
#include "ViewJob.h"
#include "desktop/StartAtLogin.h"
#include "model/TransferLink.h"
#include "state/AppState.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace burnboard {

namespace {

QWidget* makeCursorConnectedLabel() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto* icon = new QLabel;
    icon->setPixmap(Icons::symbol(QStringLiteral("checkmark.circle.fill"), Style::green(), 12));
    layout->addWidget(icon);
    layout->addWidget(Style::label(QCoreApplication::translate("OnboardingView", "Cursor API connected"),
                                   Style::Text::caption, QFont::Normal, Style::Tone::green));
    layout->addStretch();
    return row;
}

} // namespace

OnboardingView::OnboardingView(AppState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 22);
    outer->setSpacing(0);
    // The form scrolls rather than squeezing its fields when a large system font makes it
    // taller than the frame; the button stays at the bottom.
    auto* page = new QWidget;
    auto* form = new QVBoxLayout(page);
    form->setContentsMargins(22, 22, 22, 14);
    // Tighter than the desktop's own forms: desktop text fields and check boxes are taller,
    // and the whole form has to fit the 600-point frame.
    form->setSpacing(14);

    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    header->addWidget(new AppMark);
    auto* title = new QLabel(QStringLiteral("Burnboard"));
    title->setFont(Style::fontOfSize(34, QFont::Bold));
    header->addWidget(title);
    auto* tagline = Style::label(tr("A tiny private leaderboard for AI coding token usage."), Style::Text::callout,
                                 QFont::Normal, Style::Tone::secondary);
    Style::wrap(tagline);
    header->addWidget(tagline);
    form->addLayout(header);

    // Without this the screen looks like a first install, and the same handle becomes "@bob2".
    m_setAside = Style::label({}, Style::Text::caption, QFont::DemiBold, Style::Tone::red);
    m_setAside->setObjectName(QStringLiteral("setAsideNotice"));
    m_setAside->setTextFormat(Qt::PlainText);
    Style::wrap(m_setAside);
    if (const auto& file = m_state.unreadableStateFile())
        m_setAside->setText(tr("Your earlier Burnboard data (%1) could not be read. It is set aside "
                               "there as state.json.unreadable-…, and its profile cannot be used: "
                               "friends will see the profile you make now as a new account.")
                                .arg(QString(*file).replace(QDir::homePath(), QStringLiteral("~"))));
    m_setAside->setVisible(m_state.unreadableStateFile().has_value());
    form->addWidget(m_setAside);

    auto* card = new CleanCard;
    auto* steps = card->contentLayout();
    steps->setSpacing(8);
    steps->addWidget(new LabeledFieldTitle(QStringLiteral("1"), tr("Pick a handle")));
    m_handle = new QLineEdit;
    m_handle->setPlaceholderText(QStringLiteral("quill"));
    m_handle->setAccessibleName(tr("Handle"));
    steps->addWidget(m_handle);
    m_handlePreview = Style::label({}, Style::Text::caption, QFont::Normal, Style::Tone::secondary);
    m_handlePreview->setTextFormat(Qt::PlainText);
    Style::wrap(m_handlePreview);
    m_handlePreview->setVisible(false);
    steps->addWidget(m_handlePreview);
    m_inviteLink = new QLineEdit;
    m_inviteLink->setPlaceholderText(tr("Invite link, optional"));
    m_inviteLink->setAccessibleName(tr("Invite link"));
    steps->addWidget(m_inviteLink);
    m_join = Style::label({}, Style::Text::caption, QFont::Normal, Style::Tone::secondary);
    Style::wrap(m_join);
    m_join->setVisible(false);
    steps->addWidget(m_join);
    m_joinAnyway = new QCheckBox(tr("Use this server anyway"));
    m_joinAnyway->setVisible(false);
    connect(m_joinAnyway, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_state.confirmPendingJoin();
    });
    steps->addWidget(m_joinAnyway);
    // The friend who hosts the board starts here, not at the placeholder address.
    m_otherServer = new BackendField(m_state.backendURL());
    m_otherServer->setVisible(false);
    m_otherServerToggle = disclosureButton(tr("Use another server"), m_otherServer);
    steps->addWidget(m_otherServerToggle, 0, Qt::AlignLeft);
    steps->addWidget(m_otherServer);
    // A second computer brings the profile over instead of making another "@bob2".
    m_haveProfile = new QWidget;
    m_haveProfileToggle = disclosureButton(tr("I already have a profile"), m_haveProfile);
    steps->addWidget(m_haveProfileToggle, 0, Qt::AlignLeft);
    auto* haveProfile = new QVBoxLayout(m_haveProfile);
    haveProfile->setContentsMargins(0, 0, 0, 0);
    haveProfile->setSpacing(6);
    auto* codeHelp = Style::label(tr("On the computer that has it, open Settings and choose “Add another "
                                     "computer”, then type the code it shows here."),
                                  Style::Text::caption, QFont::Normal, Style::Tone::secondary);
    Style::wrap(codeHelp);
    haveProfile->addWidget(codeHelp);
    auto* codeRow = new QHBoxLayout;
    m_transferCode = new QLineEdit;
    m_transferCode->setPlaceholderText(QStringLiteral("ABCD-EFGH"));
    m_transferCode->setAccessibleName(tr("Code from your other computer"));
    codeRow->addWidget(m_transferCode, 1);
    m_useProfile = new QPushButton(tr("Use This Profile"));
    m_useProfile->setEnabled(false);
    Style::keepPadding(m_useProfile);
    codeRow->addWidget(m_useProfile);
    haveProfile->addLayout(codeRow);
    m_transferProblem = Style::label({}, Style::Text::caption, QFont::Normal, Style::Tone::red);
    m_transferProblem->setTextFormat(Qt::PlainText);
    Style::wrap(m_transferProblem);
    m_transferProblem->setVisible(false);
    haveProfile->addWidget(m_transferProblem);
    m_haveProfile->setVisible(false);
    steps->addWidget(m_haveProfile);
    connect(m_haveProfileToggle, &QToolButton::toggled, this, [this](bool open) {
        if (open)
            m_transferCode->setFocus();
    });
    connect(m_transferCode, &QLineEdit::textChanged, this,
            [this] { m_useProfile->setEnabled(!m_transferCode->text().trimmed().isEmpty()); });
    connect(m_transferCode, &QLineEdit::returnPressed, this, &OnboardingView::useExistingProfile);
    connect(m_useProfile, &QPushButton::clicked, this, &OnboardingView::useExistingProfile);
    connect(m_otherServerToggle, &QToolButton::toggled, this, [this](bool open) {
        if (open)
            m_otherServer->field()->setFocus();
        if (!m_inviteLink->text().trimmed().isEmpty())
            inviteLinkEdited(); // a bare code is for the server chosen here
    });
    connect(m_otherServer, &BackendField::checkedChanged, this, [this] {
        if (!m_inviteLink->text().trimmed().isEmpty())
            inviteLinkEdited();
        updateStart();
    });
    steps->addWidget(new LabeledFieldTitle(QStringLiteral("2"), tr("Connect apps")));
    // The assistants found here first, each marked; the rest under one line.
    for (CodingApp app : allCodingApps) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* toggle = new QCheckBox(rawValue(app));
        connect(toggle, &QCheckBox::toggled, this, [this, app](bool on) { m_state.setAppEnabled(app, on); });
        m_appSwitches[app] = toggle;
        line->addWidget(toggle);
        auto* found =
            Style::label(tr("found on this computer"), Style::Text::caption2, QFont::Normal, Style::Tone::green);
        found->setVisible(false);
        m_foundMarks[app] = found;
        line->addWidget(found);
        line->addStretch(1);
        m_appRows[app] = row;
    }
    m_foundSwitches = new QVBoxLayout;
    m_foundSwitches->setSpacing(2);
    steps->addLayout(m_foundSwitches);
    m_otherApps = new QWidget;
    m_otherSwitches = new QVBoxLayout(m_otherApps);
    m_otherSwitches->setContentsMargins(0, 0, 0, 0);
    m_otherSwitches->setSpacing(2);
    m_otherAppsToggle = disclosureButton({}, m_otherApps);
    steps->addWidget(m_otherAppsToggle, 0, Qt::AlignLeft);
    steps->addWidget(m_otherApps);
    connect(&m_state, &AppState::adapterStatusesChanged, this, &OnboardingView::arrangeSwitches);
    arrangeSwitches();

    m_cursorSection = new QWidget;
    auto* cursor = new QVBoxLayout(m_cursorSection);
    cursor->setContentsMargins(0, 0, 0, 0);
    m_cursorConnected = makeCursorConnectedLabel();
    cursor->addWidget(m_cursorConnected);
    m_cursorForm = new QWidget;
    auto* cursorForm = new QVBoxLayout(m_cursorForm);
    cursorForm->setContentsMargins(0, 0, 0, 0);
    cursorForm->setSpacing(8);
    m_cursorFields = new CursorKeyFields;
    cursorForm->addWidget(m_cursorFields);
    auto* keyNote = Style::label(tr("Used locally to pull exact Cursor token usage. Stored in the system keyring."),
                                 Style::Text::caption2, QFont::Normal, Style::Tone::secondary);
    Style::wrap(keyNote);
    cursorForm->addWidget(keyNote);
    cursor->addWidget(m_cursorForm);
    steps->addWidget(m_cursorSection);

    steps->addWidget(new LabeledFieldTitle(QStringLiteral("3"), tr("Privacy")));
    auto* privacy =
        Style::label(tr("Raw logs and API keys stay on this computer. Friends only see aggregate token counts."),
                     Style::Text::caption, QFont::Normal, Style::Tone::secondary);
    Style::wrap(privacy);
    steps->addWidget(privacy);
    m_demoMode = new QCheckBox(tr("Demo Mode"));
    m_demoMode->setChecked(true);
    m_demoMode->setToolTip(tr("Shows clearly marked sample leaderboard rows until local usage is connected."));
    steps->addWidget(m_demoMode);
    form->addWidget(card);

    form->addStretch(1);
    // A scroll bar when the form is taller than the window (a larger font): nothing hides.
    outer->addWidget(columnScrollArea(page, true), 1);
    m_start = new QPushButton(tr("Start Tracking"));
    m_start->setStyleSheet(Style::prominentButtonStyle());
    m_start->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_start->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(22, 0, 22, 0);
    bottom->addWidget(m_start);
    // Room between the form and the button: the last line of the form (a join caption, the
    // demo switch) must not press against it.
    outer->addSpacing(12);
    outer->addLayout(bottom);

    // The handle as it will be, while it is typed; nothing to start with when none would remain.
    connect(m_handle, &QLineEdit::textChanged, this, [this] {
        const HandlePreview preview = handlePreview(m_handle->text());
        m_handlePreview->setText(Style::breakLongWords(preview.text));
        Style::setTone(m_handlePreview, preview.problem ? Style::Tone::red : Style::Tone::secondary);
        m_handlePreview->setVisible(!preview.text.isEmpty());
        updateStart();
    });
    connect(m_handle, &QLineEdit::returnPressed, this, [this] {
        if (m_start->isEnabled())
            startTracking();
    });
    connect(m_start, &QPushButton::clicked, this, &OnboardingView::startTracking);
    m_start->setEnabled(false);

    connect(m_inviteLink, &QLineEdit::textChanged, this, &OnboardingView::inviteLinkEdited);
    connect(&m_state, &AppState::pendingJoinChanged, this, &OnboardingView::showPendingJoin);
    connect(&m_state, &AppState::dataChanged, this, &OnboardingView::render);
    connect(&m_state, &AppState::apiKeyConnectionsChanged, this, &OnboardingView::render);
    // Real usage found (logs, or a Cursor key given): samples would only hide it. The switch
    // goes off by itself until the user sets it.
    connect(m_demoMode, &QCheckBox::clicked, this, [this] { m_demoChosen = true; });
    connect(&m_state, &AppState::adapterStatusesChanged, this, &OnboardingView::demoOffWhenUsageIsThere);
    connect(m_cursorFields, &CursorKeyFields::keyChanged, this, &OnboardingView::demoOffWhenUsageIsThere);
    render();
}

void OnboardingView::demoOffWhenUsageIsThere() {
    if (m_demoChosen)
        return;
    bool found = !m_cursorFields->keyIsBlank();
    for (const auto& [app, status] : m_state.adapterStatuses())
        found = found || status.isAvailable;
    if (found)
        m_demoMode->setChecked(false);
}

void OnboardingView::arrangeSwitches() {
    const SourceGroups groups = groupSources(m_state.adapterStatuses());
    for (CodingApp app : groups.found) {
        m_foundSwitches->addWidget(m_appRows.at(app));
        m_foundMarks.at(app)->setVisible(true);
    }
    for (CodingApp app : groups.others) {
        (groups.checked ? m_otherSwitches : m_foundSwitches)->addWidget(m_appRows.at(app));
        m_foundMarks.at(app)->setVisible(false);
    }
    const bool collapse = groups.checked && !groups.others.empty();
    m_otherAppsToggle->setText(othersLine(groups.others.size()));
    m_otherAppsToggle->setVisible(collapse);
    m_otherApps->setVisible(!collapse || m_otherAppsToggle->isChecked());
}

void OnboardingView::render() {
    for (const auto& [app, toggle] : m_appSwitches) {
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(m_state.enabledApps().count(app) > 0);
    }
    const bool cursorOn = m_state.enabledApps().count(CodingApp::cursor) > 0;
    const bool connected = m_state.hasAPIKey(CodingApp::cursor);
    m_cursorSection->setVisible(cursorOn);
    m_cursorConnected->setVisible(connected);
    m_cursorForm->setVisible(!connected);

    const auto& join = m_state.pendingJoin();
    QString text;
    Style::Tone tone = Style::Tone::secondary;
    if (!m_linkError.isEmpty()) {
        text = m_linkError;
        tone = Style::Tone::red;
    } else if (join && !join->problem.isEmpty()) {
        text = join->problem;
        tone = Style::Tone::red;
    } else if (join && join->inviter) {
        // Green only once the server answered: a dead or misspelt host never looks joined.
        text = tr("Joining @%1 on %2").arg(*join->inviter, join->link.host());
        tone = Style::Tone::green;
    } else if (join && !join->unanswered.isEmpty()) {
        //: %1 is a server's host name, %2 what went wrong
        text = tr("%1 did not answer (%2). Check the link, or use the server anyway if you know it is "
                  "there.")
                   .arg(join->link.host(), join->unanswered);
        tone = join->confirmed ? Style::Tone::secondary : Style::Tone::red;
    } else if (join) {
        text = tr("Asking %1 who invited you…").arg(join->link.host());
    }
    if (join && isUnencryptedRemote(join->link.server) && join->problem.isEmpty() && m_linkError.isEmpty())
        text += tr("\nNot encrypted: your id and totals travel in the clear.");
    m_join->setText(text);
    Style::setTone(m_join, tone);
    m_join->setVisible(!text.isEmpty());
    const bool askAnyway = join && m_linkError.isEmpty() && !join->unanswered.isEmpty();
    m_joinAnyway->setVisible(askAnyway);
    if (!askAnyway) {
        const QSignalBlocker quiet(m_joinAnyway);
        m_joinAnyway->setChecked(false);
    }
    updateStart();
}

void OnboardingView::updateStart() {
    // Not while an invitation's server has not answered: starting would either leave the
    // invitation behind or move to a server that may not exist.
    const auto& join = m_state.pendingJoin();
    const bool joinWaits = join && join->problem.isEmpty() && !join->usable();
    // An invitation typed is never left behind: one that cannot be used keeps the button off,
    // its reason under the field.
    const bool inviteUnusable =
        !m_inviteLink->text().trimmed().isEmpty() && (!m_linkError.isEmpty() || !join || !join->problem.isEmpty());
    m_start->setEnabled(!handlePreview(m_handle->text()).handle.isEmpty() && !joinWaits && !inviteUnusable &&
                        !otherServerUnusable());
}

void OnboardingView::showPendingJoin() {
    // A link from elsewhere (the desktop, a second launch) shows in the field, replacing what
    // was typed, so that emptying the field declines it.
    const auto& join = m_state.pendingJoin();
    const auto typed = JoinLink::parse(m_inviteLink->text(), nullptr, chosenServer());
    if (join && !(typed && *typed == join->link)) {
        const QSignalBlocker quiet(m_inviteLink);
        m_inviteLink->setText(join->link.appURL());
        m_linkError.clear();
    }
    render();
}

void OnboardingView::inviteLinkEdited() {
    // A bad link shows why and leaves any earlier invitation out: nothing joins by surprise.
    const QString text = m_inviteLink->text().trimmed();
    m_linkError.clear();
    if (text.isEmpty()) {
        m_state.clearPendingJoin();
    } else if (const auto link = JoinLink::parse(text, &m_linkError, chosenServer())) {
        // A bare code is an invitation to the server chosen here, or the one this app uses.
        if (!m_state.pendingJoin() || !(m_state.pendingJoin()->link == *link))
            m_state.startJob([state = &m_state, link = *link] { return state->openJoinLink(link); });
    } else {
        // A code alone, and no server it could be for: say where the fault is.
        if (JoinLink::isInviteCode(text.toUpper()))
            m_linkError = otherServerUnusable() ? tr("This code is for the server above: correct its address first.")
                                                : tr("A code alone does not say which server it is on: paste the whole "
                                                     "link, or type the server under “Use another server”.");
        m_state.clearPendingJoin();
    }
    render();
}

std::optional<QString> OnboardingView::chosenServer() const {
    const QString typed = m_otherServer->address();
    const QString server = m_otherServerToggle->isChecked() && !typed.isEmpty() ? typed : m_state.backendURL();
    return server.isEmpty() ? std::nullopt : std::optional(server);
}

bool OnboardingView::otherServerUnusable() const {
    return m_otherServerToggle->isChecked() && !m_otherServer->checked().usable();
}

void OnboardingView::startTracking() {
    // Another server chosen here; an invitation that can be used brings its own.
    const auto& join = m_state.pendingJoin();
    if (m_otherServerToggle->isChecked() && !m_otherServer->address().isEmpty() && !(join && join->usable()) &&
        !handlePreview(m_handle->text()).handle.isEmpty())
        m_state.setBackendURL(m_otherServer->address());
    // The state trims and normalises; the view hands over what was typed.
    m_state.createProfile(m_handle->text());
    m_state.setDemoMode(m_demoMode->isChecked());
    // A tray app is expected to be there after the next login; the settings turn it off.
    if (m_state.profile())
        StartAtLogin::set(true);
    if (m_cursorFields->keyIsBlank())
        return;
    m_state.saveAPIConnection(CodingApp::cursor, m_cursorFields->keyField()->text(),
                              m_cursorFields->emailField()->text());
    m_cursorFields->keyField()->clear();
}

namespace {
// Its arguments are copied into its frame: nothing it needs lives in a lambda.
QCoro::Task<> takeProfile(AppState* state, QString code, std::shared_ptr<bool> taken) {
    *taken = co_await state->useProfileWithCode(code);
}
} // namespace

void OnboardingView::useExistingProfile() {
    if (m_transferCode->text().trimmed().isEmpty() || !m_useProfile->isEnabled())
        return;
    // The profile lives on the server its link names, or on the one chosen here.
    QString error;
    const auto link = TransferLink::parse(m_transferCode->text(), &error, chosenServer());
    if (!link) {
        m_transferProblem->setText(error);
        m_transferProblem->setVisible(true);
        return;
    }
    m_state.setBackendURL(link->server);
    m_useProfile->setEnabled(false);
    m_transferProblem->setVisible(false);
    auto taken = std::make_shared<bool>(false);
    startViewJob<OnboardingView>(
        m_state, this, [state = &m_state, code = link->code, taken] { return takeProfile(state, code, taken); },
        [taken](OnboardingView* view) {
            view->m_useProfile->setEnabled(true);
            if (*taken) {
                StartAtLogin::set(true);
                return;
            }
            view->m_transferProblem->setText(view->m_state.syncStatus());
            view->m_transferProblem->setVisible(true);
        });
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    m_demoMode->setChecked(m_state.demoMode());
    demoOffWhenUsageIsThere();
    startViewJob<OnboardingView>(m_state, this, [state = &m_state] { return state->detectAdapters(); });
}

} // namespace burnboard
