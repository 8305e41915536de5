/*
 * Builds the settings sheet and keeps it in step with AppState. Controls write through the state's
 * setters, and the state's change signals lead back to the render() methods, which read everything
 * afresh; signal blockers there keep a redraw from counting as a user's choice. Each assistant
 * gets a UsageSourceRow with a DetectedSourceBox inside it, and arrangeSources() sorts these rows
 * into an open list and a collapsible one. The server address is the exception to writing at once:
 * it is checked and stored only on Return or Done. Resetting the profile asks first.
 */
#include "SettingsView.h"

#include "AvatarView.h"
#include "BackendField.h"
#include "ComputersSection.h"
#include "Controls.h"
#include "CursorAPIKeyHelpView.h"
#include "CursorKeyFields.h"
#include "SourceBadge.h"
#include "SourceGroups.h"
#include "ViewJob.h"
#include "desktop/BoardHost.h"
#include "desktop/StartAtLogin.h"
#include "sources/SourceExplanations.h"
#include "state/AppState.h"
#include "state/AvatarImageData.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace burnboard {

namespace {

QColor controlBackground(const QPalette& p) { return Style::controlBackground(p); }

QLabel* headline(const QString& text) { return Style::label(text, Style::Text::headline); }

} // namespace

QString ProfilePictureSection::chooserMessage() {
    return tr("Choose a profile picture. Burnboard stores and syncs only a small thumbnail.");
}

ProfilePictureSection::ProfilePictureSection(AppState& state, QWidget* parent)
    : RoundedBox(12, controlBackground, parent), m_state(state) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(10);
    stack->addWidget(headline(tr("Profile Picture")));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_person = new QWidget;
    auto* person = new QHBoxLayout(m_person);
    person->setContentsMargins(0, 0, 0, 0);
    person->setSpacing(12);
    // Avatar and handle start empty; render() at the end of the constructor fills them, and again
    // after each dataChanged.
    m_avatar = new AvatarView({}, std::nullopt, 54);
    person->addWidget(m_avatar);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    m_handle = Style::label({}, Style::Text::body, QFont::DemiBold);
    Style::elide(m_handle);
    text->addWidget(m_handle);
    auto* note = Style::label(tr("Friends see this thumbnail next to your token count."), Style::Text::caption,
                              QFont::Normal, Style::Tone::secondary);
    Style::wrap(note);
    text->addWidget(note);
    person->addLayout(text, 1);
    person->setAlignment(text, Qt::AlignVCenter);
    row->addWidget(m_person, 1);
    // Takes up the free width only while m_person is hidden, so that the buttons stay at the right
    // edge without a profile. With a profile, m_person's stretch of 1 wins over this 0.
    row->addStretch(0);
    //: Button: picks a file for the profile picture
    m_choose = new QPushButton(tr("Choose"));
    //: Button: removes the profile picture
    m_remove = new QPushButton(tr("Remove"));
    row->addWidget(m_choose);
    row->addWidget(m_remove);
    stack->addLayout(row);
    connect(m_choose, &QPushButton::clicked, this, &ProfilePictureSection::chooseAvatar);
    connect(m_remove, &QPushButton::clicked, this, [this] { m_state.setProfileAvatarDataURL(std::nullopt); });
    connect(&m_state, &AppState::dataChanged, this, &ProfilePictureSection::render);
    render();
}

// Without a profile the avatar and handle are hidden and keep their old contents, which nobody
// sees. Remove needs both a profile and a picture, so a new profile without a picture offers only
// Choose.
void ProfilePictureSection::render() {
    const auto& profile = m_state.profile();
    m_person->setVisible(profile.has_value());
    m_remove->setVisible(profile && profile->avatarDataURL);
    if (profile) {
        m_avatar->setPerson(profile->handle, profile->avatarDataURL);
        Style::setElidedText(m_handle, QStringLiteral("@") + profile->handle);
    }
}

// Opens the file dialog without blocking: open() returns at once and the choice arrives in the
// finished handler. m_chooser is set for as long as the dialog is up, so a second call meanwhile
// does nothing.
void ProfilePictureSection::chooseAvatar() {
    if (m_chooser)
        return;
    // The filter follows the formats Qt can read here: "png" and "jpg" become "*.png *.jpg", shown
    // as "Images (*.png *.jpg)".
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    m_chooser = new QFileDialog(window(), chooserMessage());
    m_chooser->setFileMode(QFileDialog::ExistingFile);
    // Pictures are kept there, not in whatever folder the app was started from.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    m_chooser->setDirectory(QDir(pictures).exists() ? pictures : QDir::homePath());
    m_chooser->setNameFilter(tr("Images (%1)").arg(patterns.join(QLatin1Char(' '))));
    m_chooser->setOption(QFileDialog::DontUseNativeDialog, false);
    m_chooser->setWindowModality(Qt::WindowModal);
    connect(m_chooser, &QFileDialog::finished, this, [this](int result) {
        // The member is cleared first, so that every way out, cancelling included, lets the
        // chooser open again. The dialog is still emitting this signal, hence deleteLater() and
        // not delete; it lives until control is back in the event loop, so selectedFiles() can
        // still be read below.
        QFileDialog* chooser = m_chooser;
        m_chooser = nullptr;
        chooser->deleteLater();
        const QStringList files = chooser->selectedFiles();
        if (result != QDialog::Accepted || files.isEmpty())
            return;
        // A file that is no picture is ignored; the old picture stays.
        if (const auto dataURL = AvatarImageData::dataURL(files.first()))
            m_state.setProfileAvatarDataURL(*dataURL);
    });
    m_chooser->open();
}

// Every row has a switch, a badge, an error line and an explanation; the Cursor row also gets its
// key form and its connected line. The texts that depend on the state are left empty here and set
// by render().
UsageSourceRow::UsageSourceRow(AppState& state, CodingApp app, QWidget* parent)
    : RoundedBox(10, controlBackground, parent), m_state(state), m_app(app) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(10);
    auto* top = new QHBoxLayout;
    m_switch = new QCheckBox(rawValue(app));
    top->addWidget(m_switch);
    top->addStretch(1);
    m_badge = Style::label({}, Style::Text::caption2, QFont::Bold);
    m_badgeBox = capsuleLabel(m_badge, {}, 8, 4);
    top->addWidget(m_badgeBox);
    stack->addLayout(top);
    connect(m_switch, &QCheckBox::toggled, this, [this](bool on) { m_state.setAppEnabled(m_app, on); });

    // The widgets made in this block exist for Cursor only. render() returns before it touches
    // them for any other assistant, and new code that uses them needs the same check.
    if (app == CodingApp::cursor) {
        m_connectedRow = new QWidget;
        auto* connected = new QHBoxLayout(m_connectedRow);
        connected->setContentsMargins(0, 0, 0, 0);
        m_connectedText = Style::label({}, Style::Text::caption, QFont::Normal, Style::Tone::secondary);
        connected->addWidget(m_connectedText, 1);
        m_disconnect = new QPushButton(tr("Disconnect"));
        connected->addWidget(m_disconnect);
        stack->addWidget(m_connectedRow);

        m_keyForm = new QWidget;
        auto* form = new QVBoxLayout(m_keyForm);
        form->setContentsMargins(0, 0, 0, 0);
        form->setSpacing(8);
        m_fields = new CursorKeyFields;
        form->addWidget(m_fields);
        m_connect = m_fields->makeConnectButton(m_state);
        form->addWidget(m_connect, 0, Qt::AlignLeft);
        m_help = new CursorAPIKeyHelpView;
        form->addWidget(m_help);
        stack->addWidget(m_keyForm);

        // Filled from the stored e-mail when the row appears.
        const AppTextMap emails = m_state.apiAccountEmails();
        // Done once, here and not in render(), so that a later change of the state does not
        // overwrite what the user is typing. Only the e-mail is filled in; the key field is left
        // as it is.
        if (const auto it = emails.find(app); it != emails.end())
            m_fields->emailField()->setText(it->second);
        connect(m_disconnect, &QPushButton::clicked, this, [this] {
            // The fields are emptied along with the connection, so that the form which render()
            // shows once no key is there does not offer the old key and e-mail again.
            m_state.removeAPIConnection(m_app);
            m_fields->keyField()->clear();
            m_fields->emailField()->clear();
        });
    }
    // The last read's failure, until a read succeeds.
    m_error = Style::label({}, Style::Text::caption, QFont::Normal, Style::Tone::red);
    // The error text comes from outside this view, so it is shown literally: angle brackets in it
    // must not be taken for markup.
    m_error->setTextFormat(Qt::PlainText);
    Style::wrap(m_error);
    m_error->setVisible(false);
    stack->addWidget(m_error);
    m_explanation = Style::label({}, Style::Text::caption2, QFont::Normal, Style::Tone::secondary);
    Style::wrap(m_explanation);
    stack->addWidget(m_explanation);

    // One render() serves all four signals. It reads the whole state each time and keeps nothing
    // between calls, so their order does not matter.
    connect(&m_state, &AppState::dataChanged, this, &UsageSourceRow::render);
    connect(&m_state, &AppState::adapterStatusesChanged, this, &UsageSourceRow::render);
    connect(&m_state, &AppState::apiKeyConnectionsChanged, this, &UsageSourceRow::render);
    connect(&m_state, &AppState::sourceHealthChanged, this, &UsageSourceRow::render);
    render();
}

void UsageSourceRow::render() {
    {
        // setChecked() emits toggled when the value changes, and the handler would write the value
        // straight back with setAppEnabled(). The braces end the blocking right after the switch
        // is set.
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(m_state.enabledApps().count(m_app) > 0);
    }
    // An assistant missing from either map is normal: without a status it counts as not found, and
    // without a health entry it gets a default one. The comparison with end() has to come first,
    // since it guards the access to isAvailable.
    const auto status = m_state.adapterStatuses().find(m_app);
    const bool found = status != m_state.adapterStatuses().end() && status->second.isAvailable;
    const auto it = m_state.sourceHealth().find(m_app);
    const AppState::SourceHealth health = it != m_state.sourceHealth().end() ? it->second : AppState::SourceHealth{};
    const SourceBadge badge = sourceBadge(found, m_app == CodingApp::cursor, health);
    m_badge->setText(badge.text);
    const Style::Tone tone = badge.tone;
    Style::setTone(m_badge, tone);
    // The fill is a function of the palette and not a fixed colour, so the tone is captured by
    // value to outlive this call. Any tone other than green and red gets the secondary colour, and
    // all of them are drawn at 12% opacity behind the text.
    m_badgeBox->setFill([tone](const QPalette& p) {
        return Style::withOpacity(tone == Style::Tone::green ? Style::green()
                                  : tone == Style::Tone::red ? Style::red(p)
                                                             : Style::secondary(p),
                                  0.12);
    });
    m_error->setText(health.error);
    m_error->setVisible(!health.error.isEmpty());
    // Events keep the English words as data; they are translated where they are shown.
    m_explanation->setText(QCoreApplication::translate("Assistant", sourceExplanation(m_app).toUtf8().constData()));
    if (m_app != CodingApp::cursor)
        return;
    // Exactly one of the two shows: the connected line with Disconnect while a key is stored, or
    // else the form to enter one.
    const bool connected = m_state.hasAPIKey(m_app);
    m_connectedRow->setVisible(connected);
    m_keyForm->setVisible(!connected);
    // The e-mail is optional even with a key. With one stored the line names the account, as
    // "Filtering to " and the address; without one it only says that the API is connected.
    const AppTextMap emails = m_state.apiAccountEmails();
    const auto email = emails.find(m_app);
    //: Followed by the Cursor account's e-mail address the usage is filtered to
    m_connectedText->setText(email != emails.end() ? tr("Filtering to ") + email->second
                                                   : tr("Connected to Cursor Admin API"));
}

DetectedSourceBox::DetectedSourceBox(AppState& state, CodingApp app, QWidget* parent)
    : RoundedBox(10, controlBackground, parent), m_state(state), m_app(app) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0); // inside its source's row
    stack->setSpacing(4);
    m_message = Style::label({}, Style::Text::caption, QFont::Normal, Style::Tone::secondary);
    Style::wrap(m_message);
    stack->addWidget(m_message);
    m_paths = new QWidget;
    auto* paths = new QVBoxLayout(m_paths);
    paths->setContentsMargins(0, 0, 0, 0);
    paths->setSpacing(4);
    stack->addWidget(m_paths);
    connect(&m_state, &AppState::adapterStatusesChanged, this, &DetectedSourceBox::render);
    render();
}

// Reads the "fullText" property and not text(), because an elided label may show only a shortened
// path. The labels themselves are the list; no separate copy of the paths is kept.
QStringList DetectedSourceBox::shownPaths() const {
    QStringList shown;
    for (QLabel* path : m_paths->findChildren<QLabel*>())
        shown << path->property("fullText").toString();
    return shown;
}

// Tells "not checked yet" (no status in the map) from "checked", where the status brings its own
// message and perhaps no paths at all.
void DetectedSourceBox::render() {
    const auto status = m_state.adapterStatuses().find(m_app);
    const bool checked = status != m_state.adapterStatuses().end();
    m_message->setText(checked ? QCoreApplication::translate("Assistant", status->second.message.toUtf8().constData())
                               : tr("Not checked yet."));
    // The old lines go before the early return, so that no paths stay under "Not checked yet." and
    // a repeated render() does not list them twice.
    clearLayout(m_paths->layout());
    if (!checked)
        return;
    for (const QString& path : status->second.detectedPaths) {
        auto* line = Style::label(path, Style::Text::caption2, QFont::Normal, Style::Tone::secondary);
        line->setFont(Style::monospaced(line->font()));
        Style::elide(line);
        m_paths->layout()->addWidget(line);
    }
}

// The order matters in places: the rows must exist before arrangeSources() places them, and the
// column must be inside the dialog before its buttons are searched. Adapter detection starts last,
// when everything that shows its result is connected.
SettingsView::SettingsView(AppState& state, QWidget* parent) : QDialog(parent), m_state(state) {
    setWindowTitle(tr("Settings"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(sheetSize);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* title = new QHBoxLayout;
    title->setContentsMargins(16, 12, 16, 12);
    title->addWidget(Style::label(tr("Settings"), Style::Text::title2, QFont::Bold));
    title->addStretch(1);
    //: Button: closes the settings
    m_done = new QPushButton(tr("Done"));
    title->addWidget(m_done);
    stack->addLayout(title);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    stack->addWidget(divider);
    // applyBackend() runs only when the trimmed text differs from the stored address, so closing
    // an untouched sheet neither stores anything nor starts a registration. The sheet stays open
    // only when the address differs and is also unusable.
    connect(m_done, &QPushButton::clicked, this, [this] {
        // An address typed without Return is what the user means too; one that cannot be
        // used keeps the sheet open with the reason under it.
        if (m_backend->text().trimmed() != m_state.backendURL() && !applyBackend())
            return;
        accept();
    });

    auto* column = new QWidget;
    auto* content = new QVBoxLayout(column);
    content->setContentsMargins(16, 16, 16, 16);
    content->setSpacing(18);

    m_picture = new ProfilePictureSection(m_state);
    content->addWidget(m_picture);
    m_demoMode = new QCheckBox(tr("Demo Mode"));
    content->addWidget(m_demoMode);
    connect(m_demoMode, &QCheckBox::toggled, this, [this](bool on) { m_state.setDemoMode(on); });
    m_autoRefresh = new QCheckBox(tr("Refresh automatically"));
    content->addWidget(m_autoRefresh);
    connect(m_autoRefresh, &QCheckBox::toggled, this, [this](bool on) { m_state.setAutoRefresh(on); });
    m_startAtLogin = new QCheckBox(tr("Start at login"));
    content->addWidget(m_startAtLogin);
    connect(m_startAtLogin, &QCheckBox::toggled, this, [this](bool on) {
        StartAtLogin::set(on);
        render(); // what is on disk, whether or not the change took
    });

    auto* backend = new QVBoxLayout;
    backend->setSpacing(8);
    //: Heading: the server the app sends its totals to
    backend->addWidget(headline(tr("Backend")));
    auto* backendField = new BackendField(m_state.backendURL());
    // BackendField is kept for its check, while m_backend and m_backendWarning point to widgets it
    // hands out. applyBackend() takes the address from checked(), not from the raw text.
    m_backendChecked = backendField;
    m_backend = backendField->field();
    m_backendWarning = backendField->warning();
    backend->addWidget(backendField);
    auto* backendNote =
        Style::label(tr("The backend receives handles, friend requests, and aggregate token counts only."),
                     Style::Text::caption, QFont::Normal, Style::Tone::secondary);
    Style::wrap(backendNote);
    backend->addWidget(backendNote);
    content->addLayout(backend);
    // Applied on Return and on Done; merely leaving the field keeps the stored address.
    connect(m_backend, &QLineEdit::returnPressed, this, &SettingsView::applyBackend);

    // A board this computer hosts for friends, and the way to stop it.
    m_hostedBoard = new RoundedBox(12, [](const QPalette& p) { return Style::controlBackground(p); });
    auto* hosted = new QHBoxLayout(m_hostedBoard);
    hosted->setContentsMargins(12, 10, 12, 10);
    m_hostedText = Style::label({}, Style::Text::callout);
    m_hostedText->setTextFormat(Qt::PlainText);
    Style::wrap(m_hostedText);
    hosted->addWidget(m_hostedText, 1);
    m_stopHosting = new QPushButton(tr("Stop Hosting"));
    hosted->addWidget(m_stopHosting, 0, Qt::AlignVCenter);
    connect(m_stopHosting, &QPushButton::clicked, &m_state, &AppState::stopHostingRequested);
    content->addWidget(m_hostedBoard);
    // The hosted board is looked up once, while the sheet is built; render() does not ask again.
    // The text doubles as the flag: if no board was found it is still empty, and the whole box
    // with its Stop button is hidden.
    if (const auto board = BoardHost().hosted())
        m_hostedText->setText(tr("Your board runs on this computer at %1.").arg(board->url));
    m_hostedBoard->setVisible(!m_hostedText->text().isEmpty());

    m_computers = new ComputersSection(m_state);
    content->addWidget(m_computers);

    auto* sources = new QVBoxLayout;
    sources->setSpacing(12);
    sources->addWidget(headline(tr("Usage Sources")));
    // Said once for all of them.
    auto* local = Style::label(tr("Assistants on this computer are found by themselves: nothing to pick, "
                                  "no API key, and only totals leave the computer."),
                               Style::Text::caption, QFont::Normal, Style::Tone::secondary);
    Style::wrap(local);
    sources->addWidget(local);
    // Each source's row holds what was found of it.
    for (CodingApp app : allCodingApps) {
        // Rows and boxes are added in pairs, so the same index in m_rows and m_boxes means the
        // same assistant. The box goes into the row's own layout, below the explanation, and so
        // moves along when arrangeSources() moves the row.
        m_rows.push_back(new UsageSourceRow(m_state, app));
        m_boxes.push_back(new DetectedSourceBox(m_state, app));
        m_rows.back()->layout()->addWidget(m_boxes.back());
    }
    m_foundRows = new QVBoxLayout;
    m_foundRows->setSpacing(12);
    sources->addLayout(m_foundRows);
    m_others = new QWidget;
    m_otherRows = new QVBoxLayout(m_others);
    m_otherRows->setContentsMargins(0, 0, 0, 0);
    m_otherRows->setSpacing(12);
    // The button has no text yet; arrangeSources() gives it the line with the number of assistants
    // behind it, and decides whether it shows at all.
    m_othersToggle = disclosureButton({}, m_others);
    sources->addWidget(m_othersToggle, 0, Qt::AlignLeft);
    sources->addWidget(m_others);
    // Detection can finish while the sheet is open, so the rows are arranged again with each new
    // status. The direct call below gives them their first places.
    connect(&m_state, &AppState::adapterStatusesChanged, this, &SettingsView::arrangeSources);
    arrangeSources();
    content->addLayout(sources);

    m_reset = new QPushButton(tr("Reset Local Profile"));
    QPalette resetColors = m_reset->palette();
    resetColors.setColor(QPalette::ButtonText, Style::colorOf(Style::Tone::red, resetColors));
    m_reset->setPalette(resetColors);
    content->addWidget(m_reset, 0, Qt::AlignLeft);
    connect(m_reset, &QPushButton::clicked, this, &SettingsView::confirmReset);
    content->addStretch(1);

    // This makes the column a descendant of the dialog. It has to stay before the loop below,
    // because findChildren() would otherwise miss the buttons in the column, and push buttons in a
    // QDialog are auto-default unless told otherwise.
    stack->addWidget(columnScrollArea(column, true), 1);

    // Return in a field does only what the field does: no button of the sheet is the
    // dialog's default, which would also be pressed.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // The window's commands (Quit, editing) keep working while the sheet covers it.
    if (parent)
        addActions(parent->window()->actions());

    connect(&m_state, &AppState::dataChanged, this, &SettingsView::render);
    render();
    // The job captures the state's address and not the view, so its body does not depend on the
    // sheet. Rows, boxes and arrangeSources() all listen to adapterStatusesChanged for what it
    // finds.
    startViewJob<SettingsView>(m_state, this, [state = &m_state] { return state->detectAdapters(); });
}

// Returns false, with nothing stored, when the typed address is unusable, which is how Done knows
// to stay open. True means that the address was accepted and stored, not that the server answered:
// the outcome of the job is not looked at here.
bool SettingsView::applyBackend() {
    const ServerAddress typed = m_backendChecked->checked();
    if (!typed.usable())
        return false;
    if (m_backend->text() != typed.url) {
        // Listeners of the field must not take this correction for typing. The text is replaced
        // only when it differs, as setText() would also move the text cursor.
        const QSignalBlocker quiet(m_backend);
        m_backend->setText(typed.url); // the scheme it was given shows
    }
    m_state.setBackendURL(typed.url);
    // Started after the address is stored, so that registration runs with the new one. Like the
    // detection job it holds only the state, since Done may close the sheet right afterwards.
    m_state.startJob([state = &m_state] { return state->registerAndRefresh(); });
    return true;
}

// Can run any number of times with the same rows. Adding a widget to a layout takes it out of the
// one it was in, so rows move and are not duplicated, and adding them all again in turn gives the
// order of the groups.
void SettingsView::arrangeSources() {
    const SourceGroups groups = groupSources(m_state.adapterStatuses());
    for (CodingApp app : groups.found)
        m_foundRows->addWidget(sourceRow(app));
    // Until the check is done, these rows join the open list, so nothing is hidden on a guess.
    // Once checked, 2 found and 3 others give 2 open rows and a line standing for the other 3.
    for (CodingApp app : groups.others)
        (groups.checked ? m_otherRows : m_foundRows)->addWidget(sourceRow(app));
    const bool collapse = groups.checked && !groups.others.empty();
    m_othersToggle->setText(othersLine(groups.others.size()));
    m_othersToggle->setVisible(collapse);
    // The button's checked state is the user's choice and is only read here, so a list they opened
    // stays open when new statuses arrive.
    m_others->setVisible(collapse && m_othersToggle->isChecked());
}

void SettingsView::render() {
    // Each blocker needs its own name to last to the end of the function. Without them
    // setChecked() could set off the toggled handlers, which write to the state, and the one for
    // starting at login also calls render() again.
    const QSignalBlocker quiet(m_demoMode);
    m_demoMode->setChecked(m_state.demoMode());
    const QSignalBlocker quietToo(m_autoRefresh);
    m_autoRefresh->setChecked(m_state.autoRefresh());
    const QSignalBlocker quietThree(m_startAtLogin);
    m_startAtLogin->setChecked(StartAtLogin::isOn());
}

// As with the picture chooser, open() returns at once and m_confirmation doubles as the mark that
// the question is already up.
void SettingsView::confirmReset() {
    if (m_confirmation)
        return;
    m_confirmation = new QMessageBox(QMessageBox::Warning, tr("Reset local profile?"), tr("Reset local profile?"),
                                     QMessageBox::Cancel, this);
    m_confirmation->setInformativeText(tr("This removes local profile, friend, and aggregate state from "
                                          "this computer. It does not delete backend data."));
    //: Button: confirms resetting the local profile
    QPushButton* reset = m_confirmation->addButton(tr("Reset"), QMessageBox::DestructiveRole);
    // Enter never destroys: the safe answer is the default.
    m_confirmation->setDefaultButton(QMessageBox::Cancel);
    m_confirmation->setWindowModality(Qt::WindowModal);
    connect(m_confirmation, &QMessageBox::finished, this, [this, reset] {
        QMessageBox* box = m_confirmation;
        m_confirmation = nullptr;
        box->deleteLater();
        // The clicked button decides, not the result number, because Reset is a custom button
        // without a standard code. Cancel and Escape both end here with nothing changed. The
        // button belongs to the box, which deleteLater() keeps alive until this handler is done.
        if (box->clickedButton() != reset)
            return;
        m_state.resetLocalProfile(); // keys stay in the keyring
        accept();
    });
    m_confirmation->open();
}

} // namespace burnboard
