/*
 * Shows the computers of the user's profile as editable rows and offers a one-time code for adding
 * another. The list lives in AppState: jobs ask it to refresh, rename or remove, and its
 * computersChanged signal brings control back to render, which rebuilds the rows. Showing a code
 * starts two timers, one that keeps asking for the list and one that ends the code. Render
 * compares the list with the computers known when the code appeared, and a new one hides the code
 * and stops both timers. A third timer only refreshes the upload ages.
 */
#include "ComputersSection.h"

#include "Clipboard.h"
#include "Style.h"
#include "ViewJob.h"
#include "model/JoinLink.h"
#include "model/TransferLink.h"
#include "state/AppState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace burnboard {

namespace {

// Writes the answer into shared storage. The pointer is taken by value, so the coroutine's frame
// holds its own reference while suspended and the optional is still there when the answer comes.
QCoro::Task<> askForCode(AppState* state, std::shared_ptr<std::optional<TransferCode>> code) {
    *code = co_await state->addAnotherComputer();
}

} // namespace

// Picks the coarsest fitting wording and rounds down: 59 s is "just now", 3599 s is 59 min, 7199 s
// is 1 h. The caller passes now, so all rows of one pass are measured against the same moment.
QString ComputersSection::lastUploadText(const QDateTime& at, const QDateTime& now) {
    if (!at.isValid())
        return tr("No upload yet");
    // An upload time ahead of this computer's clock gives a negative difference; it counts as zero
    // and reads "just now".
    const qint64 seconds = std::max<qint64>(0, at.secsTo(now));
    if (seconds < 60)
        return tr("Last upload just now");
    if (seconds < 3600)
        return tr("Last upload %1 min ago").arg(seconds / 60);
    if (seconds < 24 * 3600)
        return tr("Last upload %1 h ago").arg(seconds / 3600);
    // From 24 hours on, local calendar days decide, not hours. On Tuesday at 20:00, an upload from
    // Monday 14:00 (30 h) is "yesterday"; on Wednesday at 01:00, one from Monday 23:00 (26 h)
    // shows its date.
    const QDate day = at.toLocalTime().date();
    if (day == now.toLocalTime().date().addDays(-1))
        return tr("Last upload yesterday");
    //: Followed by a date
    return tr("Last upload on ") + QLocale().toString(day, QLocale::ShortFormat);
}

ComputersSection::ComputersSection(AppState& state, QWidget* parent)
    : RoundedBox(
          12, [](const QPalette& p) { return Style::controlBackground(p); }, parent),
      m_state(state) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(8);
    stack->addWidget(Style::label(tr("Computers"), Style::Text::headline));
    auto* note = Style::label(tr("Each computer of this profile sends its own totals; friends see the sum."),
                              Style::Text::caption, QFont::Normal, Style::Tone::secondary);
    Style::wrap(note);
    stack->addWidget(note);
    m_list = new QVBoxLayout;
    m_list->setSpacing(6);
    stack->addLayout(m_list);
    m_empty = Style::label(tr("Only this computer so far."), Style::Text::callout);
    stack->addWidget(m_empty);
    m_add = new QPushButton(tr("Add another computer"));
    stack->addWidget(m_add, 0, Qt::AlignLeft);
    m_code = Style::label({}, Style::Text::title2, QFont::Bold);
    m_code->setObjectName(QStringLiteral("transferCode"));
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_code->setVisible(false);
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(m_code);
    m_codeServer = Style::label({}, Style::Text::caption, QFont::Normal, Style::Tone::secondary);
    // The host is shown literally; a label left to detect the format itself could take some texts
    // for markup.
    m_codeServer->setTextFormat(Qt::PlainText);
    m_codeServer->setVisible(false);
    codeRow->addWidget(m_codeServer, 1, Qt::AlignVCenter);
    m_copyLink = new QPushButton(tr("Copy as link"));
    m_copyLink->setToolTip(tr("A link that names this server, to paste on the other computer"));
    m_copyLink->setVisible(false);
    codeRow->addWidget(m_copyLink, 0, Qt::AlignVCenter);
    stack->addLayout(codeRow);
    connect(m_copyLink, &QPushButton::clicked, this, [this] { Clipboard::copyText(m_codeLink); });
    // Runs only while a code is shown: addComputer starts it, hideCode stops it.
    m_poll = new QTimer(this);
    m_poll->setInterval(listWhileCodeShown);
    connect(m_poll, &QTimer::timeout, this, [this] {
        startViewJob<ComputersSection>(m_state, this, [state = &m_state] { return state->refreshComputers(); });
    });
    // Single shot, because a code expires once; a further code starts it again with its own
    // remaining time.
    m_codeExpiry = new QTimer(this);
    m_codeExpiry->setSingleShot(true);
    connect(m_codeExpiry, &QTimer::timeout, this, &ComputersSection::hideCode);
    // Runs as long as the section exists, since the ages grow whether or not the list changes.
    m_tick = new QTimer(this);
    m_tick->setInterval(std::chrono::minutes(1));
    connect(m_tick, &QTimer::timeout, this, &ComputersSection::ageTexts);
    m_tick->start();
    m_codeHelp = Style::label(tr("On the other computer, choose “I already have a profile” and type this "
                                 "code, or paste it as a link. It works once, for ten minutes."),
                              Style::Text::caption, QFont::Normal, Style::Tone::secondary);
    Style::wrap(m_codeHelp);
    m_codeHelp->setVisible(false);
    stack->addWidget(m_codeHelp);
    connect(m_add, &QPushButton::clicked, this, &ComputersSection::addComputer);
    connect(&m_state, &AppState::computersChanged, this, &ComputersSection::render);
    // Fills the rows from what the state already holds. It has to come after the widgets and
    // timers are made, since render reads m_poll, m_list and m_empty, which have no value before.
    render();
}

// Asks for the list again whenever the section is shown; the rows of the last render stay visible
// until the state reports a change.
void ComputersSection::showEvent(QShowEvent* event) {
    RoundedBox::showEvent(event);
    startViewJob<ComputersSection>(m_state, this, [state = &m_state] { return state->refreshComputers(); });
}

// Requests a code and, when it is there, shows it with its server and link and begins to watch for
// the computer that uses it. The button stays disabled meanwhile, so a second press can't request
// another code while the first is under way.
void ComputersSection::addComputer() {
    m_add->setEnabled(false);
    auto code = std::make_shared<std::optional<TransferCode>>();
    startViewJob<ComputersSection>(
        m_state, this, [state = &m_state, code] { return askForCode(state, code); },
        [code](ComputersSection* view) {
            view->m_add->setEnabled(true);
            // Still empty means that no code came; a code shown from an earlier request is taken
            // away too.
            if (!*code) {
                view->hideCode();
                return;
            }
            // Read once, so that the host beside the code and the link on the clipboard name the
            // same server.
            const QString server = view->m_state.backendURL();
            view->m_code->setText((*code)->code);
            //: Followed by the server's host name, beside a transfer code
            view->m_codeServer->setText(tr("on ") + JoinLink{server, {}}.host());
            view->m_codeLink = TransferLink{server, (*code)->code}.appURL();
            for (QWidget* shown :
                 std::initializer_list<QWidget*>{view->m_code, view->m_codeServer, view->m_copyLink, view->m_codeHelp})
                shown->setVisible(true);
            // The other computer shows here once it used the code; the code is spent by then, or
            // when it expires.
            view->m_computersBeforeCode.reset();
            // An empty list is taken as one that has not come yet, and the set stays unset rather
            // than empty. Against an empty set, the first computer to arrive would look new and
            // hide the code at once.
            if (!view->m_state.computers().empty()) {
                view->m_computersBeforeCode.emplace();
                for (const ProfileComputer& computer : view->m_state.computers())
                    view->m_computersBeforeCode->insert(computer.id);
            }
            view->m_poll->start();
            // Time left by this computer's clock, in milliseconds: ten minutes give 600,000. A
            // moment already past gives 0, which hides the code as soon as the event loop runs,
            // and the upper bound of one hour also keeps the value within an int.
            const qint64 left = QDateTime::currentDateTimeUtc().msecsTo((*code)->expiresAt);
            view->m_codeExpiry->start(int(std::clamp<qint64>(left, 0, 3'600'000)));
        });
}

// The one way back to the state without a code, taken when a request brings none, when the code
// expires and when a new computer appears. It can also run with no code shown, as stopping an idle
// timer does nothing.
void ComputersSection::hideCode() {
    for (QWidget* shown : std::initializer_list<QWidget*>{m_code, m_codeServer, m_copyLink, m_codeHelp})
        shown->setVisible(false);
    m_codeLink.clear();
    m_poll->stop();
    m_codeExpiry->stop();
    m_computersBeforeCode.reset();
}

// Matches rows to computers by id, not by position, and sets only the detail label, so the cursor
// and typed text in a name field stay. The text is put together as in render; a change to one
// belongs in both.
void ComputersSection::ageTexts() {
    const QUuid self = m_state.thisComputer().id;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const Row& row : m_rows)
        for (const ProfileComputer& computer : m_state.computers())
            if (computer.id == row.id)
                row.detail->setText((computer.id == self ? tr("This computer · ") : QString()) +
                                    lastUploadText(computer.lastUploadAt, now));
}

// Opens the question and returns at once; the answer comes later through finished. The id is
// captured by value, because the row whose button was pressed may be rebuilt while the box is
// open.
void ComputersSection::confirmRemove(QUuid id, const QString& name) {
    // One question at a time: a further request is dropped until the open one is answered.
    if (m_confirmation)
        return;
    m_confirmation = new QMessageBox(QMessageBox::Warning, tr("Remove %1?").arg(name),
                                     tr("Remove %1 from your profile?").arg(name), QMessageBox::Cancel, this);
    m_confirmation->setObjectName(QStringLiteral("removeComputer"));
    m_confirmation->setTextFormat(Qt::PlainText); // a name is shown as it is, never as markup
    m_confirmation->setInformativeText(tr("Its totals leave your board, and it can no longer send any. "
                                          "To count it again, add it with a new code."));
    QPushButton* remove = m_confirmation->addButton(tr("Remove"), QMessageBox::DestructiveRole);
    m_confirmation->setDefaultButton(QMessageBox::Cancel);
    m_confirmation->setWindowModality(Qt::WindowModal);
    connect(m_confirmation, &QMessageBox::finished, this, [this, remove, id] {
        // The member is cleared first, so a new question can be asked from here on. The box itself
        // is deleted later because it is the sender of the signal being handled.
        QMessageBox* box = std::exchange(m_confirmation, nullptr);
        box->deleteLater();
        // Compares the button, as the result code of a box with a custom button does not tell
        // which one was pressed. Cancel and Escape both end here.
        if (box->clickedButton() != remove)
            return;
        startViewJob<ComputersSection>(m_state, this, [state = &m_state, id] { return state->removeComputer(id); });
    });
    m_confirmation->open();
}

// Settles the code first, then builds all rows anew from the state. Example: with A and B known
// when the code was shown, a list of A, B and C hides it, while a list of A alone does not, since
// only an unknown id counts.
void ComputersSection::render() {
    // The code was used: a new computer is in the list, and the code is spent.
    if (m_poll->isActive() && !m_state.computers().empty()) {
        if (!m_computersBeforeCode) {
            m_computersBeforeCode.emplace(); // the list came only now: what it holds is not new
            for (const ProfileComputer& computer : m_state.computers())
                m_computersBeforeCode->insert(computer.id);
        } else if (std::any_of(m_state.computers().begin(), m_state.computers().end(),
                               [this](const ProfileComputer& c) { return !m_computersBeforeCode->contains(c.id); })) {
            hideCode();
        }
    }
    // The name field's parent is the row's box, which also owns the label and the button, so
    // deleting the box removes the whole row. It happens later because one of these widgets may be
    // the sender of the signal that led here.
    for (const Row& row : m_rows) {
        if (QWidget* box = row.name->parentWidget())
            box->deleteLater();
    }
    m_rows.clear();
    const QUuid self = m_state.thisComputer().id;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const ProfileComputer& computer : m_state.computers()) {
        auto* box = new QWidget;
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        auto* name = new QLineEdit(computer.name);
        name->setAccessibleName(tr("Computer name"));
        name->setMaxLength(64);
        text->addWidget(name);
        const bool here = computer.id == self;
        auto* detail =
            Style::label((here ? tr("This computer · ") : QString()) + lastUploadText(computer.lastUploadAt, now),
                         Style::Text::caption, QFont::Normal, Style::Tone::secondary);
        text->addWidget(detail);
        line->addLayout(text, 1);
        // This computer gets no Remove button, and its Row holds null there.
        QPushButton* remove = nullptr;
        if (!here) {
            //: Button: removes a computer from the profile
            remove = new QPushButton(tr("Remove"));
            remove->setAccessibleName(tr("Remove %1").arg(computer.name));
            line->addWidget(remove, 0, Qt::AlignTop);
            connect(remove, &QPushButton::clicked, this,
                    [this, id = computer.id, name = computer.name] { confirmRemove(id, name); });
        }
        // The signal also comes when the field merely loses focus, so a name that is blank or the
        // same as when the row was built sends nothing.
        connect(name, &QLineEdit::editingFinished, this, [this, name, id = computer.id, was = computer.name] {
            if (name->text().trimmed().isEmpty() || name->text().trimmed() == was)
                return;
            startViewJob<ComputersSection>(
                m_state, this, [state = &m_state, id, text = name->text()] { return state->renameComputer(id, text); });
        });
        m_list->addWidget(box);
        m_rows.push_back({computer.id, name, detail, remove});
    }
    m_empty->setVisible(m_rows.empty());
}

} // namespace burnboard
