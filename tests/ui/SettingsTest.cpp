#include "desktop/StartAtLogin.h"
#include "model/TransferLink.h"
#include "state/AvatarImageData.h"
#include "storage/KeychainStore.h"
#include "support/Await.h"
#include "support/ServerProcess.h"
#include "ui/ComputersSection.h"
#include "ui/ContentView.h"
#include "ui/Controls.h"
#include "ui/CursorAPIKeyHelpView.h"
#include "ui/CursorKeyFields.h"
#include "ui/DashboardView.h"
#include "ui/OnboardingView.h"
#include "ui/SettingsView.h"
#include "ui/SourceBadge.h"
#include "ui/Style.h"
#include "ui/UiFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLayout>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QPromise>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>

using namespace burnboard;
using namespace burnboard::test;

namespace {

// Holds an adapter's detection until the test opens the gate, so "before it answered" is a
// state the test can see on any machine, however fast the detection.
class GatedAdapter final : public UsageAdapter {
public:
    GatedAdapter(std::unique_ptr<UsageAdapter> inner, QFuture<void> gate) : m_inner(std::move(inner)), m_gate(gate) {}
    CodingApp app() const override { return m_inner->app(); }
    QCoro::Task<AdapterAvailability> detectAvailability() override {
        QFuture<void> gate = m_gate;
        co_await gate;
        auto inner = m_inner->detectAvailability();
        co_return co_await std::move(inner);
    }
    QCoro::Task<std::vector<TokenUsageEvent>> fetchUsageSince(QDateTime date) override {
        return m_inner->fetchUsageSince(date);
    }
    QString explainDataSource() const override { return m_inner->explainDataSource(); }

private:
    std::unique_ptr<UsageAdapter> m_inner;
    QFuture<void> m_gate;
};

struct Settings : UiFixture {
    std::unique_ptr<ContentView> root;
    DashboardView* dashboard() const { return qobject_cast<DashboardView*>(root->screen()); }
    SettingsView* open(const QString& backend = QStringLiteral("http://127.0.0.1:1")) {
        start(backend);
        state->setDemoMode(false);
        state->createProfile("quill");
        settle();
        root = std::make_unique<ContentView>(*state);
        root->show();
        pump();
        click(dashboard()->settingsButton());
        pump();
        return dashboard()->settings();
    }
    ~Settings() {
        root.reset();
        ConnectionSecrets::deleteAPIKey(CodingApp::cursor);
    }
};

// Records the addresses the app asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace

TEST(Settings, SheetOverTheWindowWithItsSize) {
    Settings f;
    SettingsView* s = f.open();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(s->size(), QSize(480, 620));
    EXPECT_EQ(s->parentWidget(), f.root->window());
    EXPECT_TRUE(s->isModal() || s->windowModality() != Qt::NonModal);
    click(s->doneButton());
    pump();
    EXPECT_EQ(f.dashboard()->settings(), nullptr);
}

// "Start at login" is the autostart entry on disk: the switch writes and removes it, and
// shows what is there even when something else put it there.
TEST(Settings, StartAtLoginFollowsTheEntryOnDisk) {
    Settings f;
    SettingsView* s = f.open();
    const QString entry = f.home.filePath(".config/autostart/burnboard.desktop");
    EXPECT_EQ(StartAtLogin::entryPath(), entry);
    EXPECT_FALSE(s->startAtLoginSwitch()->isChecked());
    s->startAtLoginSwitch()->setChecked(true);
    ASSERT_TRUE(QFile::exists(entry));
    QProcess validate;
    validate.start("desktop-file-validate", {entry});
    ASSERT_TRUE(validate.waitForFinished(10'000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().constData();
    s->startAtLoginSwitch()->setChecked(false);
    EXPECT_FALSE(QFile::exists(entry));

    f.home.write(".config/autostart/burnboard.desktop", StartAtLogin::entryText("/usr/bin/burnboard", {}));
    click(s->doneButton());
    pump();
    click(f.dashboard()->settingsButton());
    EXPECT_TRUE(f.dashboard()->settings()->startAtLoginSwitch()->isChecked());
    click(f.dashboard()->settings()->doneButton());
}

// The entry starts the app from where it is: by name when the search path finds this very
// program, else by its path, quoted as desktop entries quote.
TEST(StartAtLogin, EntryStartsTheAppFromWhereItIs) {
    const struct {
        QString program, onSearchPath;
        QByteArray exec;
    } cases[] = {
        {"/usr/bin/burnboard", "/usr/bin/burnboard", "Exec=burnboard\n"},
        {"/home/ana/build/src/burnboard", "/usr/bin/burnboard", "Exec=/home/ana/build/src/burnboard\n"},
        {"/home/ana/my build/burnboard", {}, "Exec=\"/home/ana/my build/burnboard\"\n"},
        {"/opt/$HOME \"x\"/burnboard", {}, "Exec=\"/opt/\\$HOME \\\"x\\\"/burnboard\"\n"},
        {"/opt/100%/burnboard", {}, "Exec=/opt/100%%/burnboard\n"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(StartAtLogin::entryText(c.program, c.onSearchPath).contains(c.exec))
            << StartAtLogin::entryText(c.program, c.onSearchPath).constData();
}

// Done closed the sheet and silently threw away an address typed without Return.
TEST(Settings, BackendIsAppliedOnReturnAndOnDone) {
    ServerProcess server;
    Settings f;
    SettingsView* s = f.open();
    EXPECT_EQ(s->backendField()->text(), "http://127.0.0.1:1");
    EXPECT_EQ(s->backendField()->placeholderText(), "None: this computer only");
    s->backendField()->clear();
    type(s->backendField(), "  " + server.url() + " ");
    s->demoModeSwitch()->setFocus(); // leaving the field applies nothing
    EXPECT_EQ(f.state->backendURL(), "http://127.0.0.1:1");
    QTest::keyClick(s->backendField(), Qt::Key_Return);
    EXPECT_EQ(f.state->backendURL(), server.url());
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.state->syncStatus() == "Synced"; }, 10'000))
        << "registered against the new address: " << f.state->syncStatus().toStdString();
    EXPECT_EQ(f.stored().backendURL, server.url());

    // Edited, then Done without Return: applied the same way, and the next sheet shows it.
    s->backendField()->clear();
    type(s->backendField(), server.url() + "/api");
    click(s->doneButton());
    EXPECT_EQ(f.state->backendURL(), server.url() + "/api");
    f.settle();
    EXPECT_EQ(f.stored().backendURL, server.url() + "/api");
    click(f.dashboard()->settingsButton());
    SettingsView* again = f.dashboard()->settings();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->backendField()->text(), server.url() + "/api");
    // Done with the field as it was starts nothing.
    const int jobs = f.state->runningJobs();
    click(again->doneButton());
    EXPECT_EQ(f.state->runningJobs(), jobs);
}

TEST(Settings, PlainHttpToAnotherMachineIsWarnedAboutButKept) {
    Settings f;
    SettingsView* s = f.open("http://192.168.1.20:8787");
    EXPECT_TRUE(s->backendWarning()->isVisible()) << "a stored address is judged as the sheet opens";
    EXPECT_EQ(s->backendWarning()->text(), "Not encrypted: your id and totals travel in the clear.");
    const struct {
        const char* typed;
        bool warned;
    } cases[] = {{"https://board.example.org/api", false},
                 {"http://board.example.org/api", true},
                 {"http://127.0.0.1:8787", false},
                 {"", false}};
    for (const auto& c : cases) {
        s->backendField()->clear();
        type(s->backendField(), c.typed);
        EXPECT_EQ(s->backendWarning()->isVisible(), c.warned) << c.typed;
    }
    // Nothing is refused: a server on the home network stays usable.
    s->backendField()->clear();
    type(s->backendField(), "http://192.168.1.20:8787");
    QTest::keyClick(s->backendField(), Qt::Key_Return);
    EXPECT_EQ(f.state->backendURL(), "http://192.168.1.20:8787");
    click(s->doneButton());
}

TEST(Settings, DetectionReplacesNotCheckedYetAndTheBadges) {
    UiFixture f;
    f.home.write(".claude/projects/app/session.jsonl", "{}\n");
    QPromise<void> gate;
    gate.start();
    AppState::Seams seams = f.seams();
    seams.adapters = [real = std::move(seams.adapters), future = gate.future()](const UsageSourceSettings& settings) {
        std::vector<std::unique_ptr<UsageAdapter>> gated;
        for (auto& adapter : real(settings))
            gated.push_back(std::make_unique<GatedAdapter>(std::move(adapter), future));
        return gated;
    };
    f.state = std::make_unique<AppState>(std::move(seams));
    f.state->setBackendURL("http://127.0.0.1:1");
    f.state->createProfile("quill");
    f.settle();
    SettingsView s(*f.state);
    pump();
    // Before the detection started by the sheet has answered.
    for (CodingApp app : allCodingApps) {
        EXPECT_EQ(s.detectedBox(app)->message()->text(), "Not checked yet.");
        EXPECT_TRUE(s.detectedBox(app)->shownPaths().isEmpty());
        EXPECT_EQ(s.sourceRow(app)->badge()->text(), "Not found");
    }
    gate.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.state->adapterStatuses().size() == allCodingApps.size(); }, 10'000));
    const AdapterAvailability& claude = f.state->adapterStatuses().at(CodingApp::claudeCode);
    EXPECT_TRUE(claude.isAvailable);
    EXPECT_EQ(s.sourceRow(CodingApp::claudeCode)->badge()->text(), "Connected");
    EXPECT_EQ(s.sourceRow(CodingApp::codex)->badge()->text(), "Not found");
    EXPECT_EQ(s.detectedBox(CodingApp::claudeCode)->message()->text(), claude.message);
    EXPECT_EQ(s.detectedBox(CodingApp::claudeCode)->shownPaths(), claude.detectedPaths);
    EXPECT_FALSE(s.sourceRow(CodingApp::claudeCode)->explanation()->text().isEmpty());
    // Fifteen rows to scan, each twice: now what is here comes first and the rest waits under
    // one line.
    s.show();
    pump();
    EXPECT_TRUE(s.sourceRow(CodingApp::claudeCode)->isVisible());
    EXPECT_FALSE(s.sourceRow(CodingApp::codex)->isVisible());
    EXPECT_EQ(s.othersToggle()->text(), QStringLiteral("%1 more, not found here").arg(allCodingApps.size() - 1));
    click(s.othersToggle());
    EXPECT_TRUE(s.sourceRow(CodingApp::codex)->isVisible());

    click(s.sourceRow(CodingApp::codex)->enabledSwitch());
    EXPECT_FALSE(f.state->enabledApps().count(CodingApp::codex));
    click(s.demoModeSwitch());
    EXPECT_EQ(f.state->demoMode(), s.demoModeSwitch()->isChecked());
}

TEST(Settings, ChoosingRemovingAndIgnoringPictures) {
    Settings f;
    SettingsView* s = f.open();
    ProfilePictureSection* section = s->pictureSection();
    EXPECT_FALSE(section->removeButton()->isVisibleTo(section));

    QImage big(1200, 800, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    const QString picture = f.home.filePath("me.png");
    ASSERT_TRUE(big.save(picture));
    const QString notPicture = f.home.write("notes.png", "not an image");

    const struct {
        const char* name;
        QString file;
        bool accept;
        bool changes;
    } cases[] = {
        {"cancelled", picture, false, false},
        {"a picture", picture, true, true},
        {"not a picture: the old one stays", notPicture, true, false},
    };
    std::optional<QString> before;
    for (const auto& c : cases) {
        section->chooseAvatar();
        QFileDialog* chooser = section->chooser();
        ASSERT_NE(chooser, nullptr) << c.name;
        EXPECT_EQ(chooser->windowTitle(), ProfilePictureSection::chooserMessage());
        // It opened in the folder the app was started from.
        EXPECT_EQ(chooser->directory().absolutePath(), QDir::homePath()) << "no Pictures folder: home";
        if (c.accept) {
            chooser->selectFile(c.file);
            QMetaObject::invokeMethod(chooser, "accept"); // the chooser's Open button
        } else {
            chooser->reject();
        }
        pump();
        const std::optional<QString> after = f.state->profile()->avatarDataURL;
        EXPECT_EQ(after != before, c.changes) << c.name;
        before = after;
    }
    ASSERT_TRUE(before);
    const auto thumbnail = AvatarImageData::image(before);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width(), 160);
    EXPECT_TRUE(section->removeButton()->isVisibleTo(section));
    click(section->removeButton());
    EXPECT_FALSE(f.state->profile()->avatarDataURL);
    EXPECT_FALSE(section->removeButton()->isVisibleTo(section));
}

// Needs the keyring session.
TEST(Settings, ResetReturnsToTheOnboardingAndKeepsKeys) {
    Settings f;
    SettingsView* s = f.open();
    f.state->saveAPIConnection(CodingApp::cursor, "key_kept", QString());
    click(s->resetButton());
    QMessageBox* confirm = s->resetConfirmation();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), "Reset local profile?");
    EXPECT_EQ(
        confirm->informativeText(),
        "This removes local profile, friend, and aggregate state from this computer. It does not delete backend data.");
    EXPECT_EQ(confirm->defaultButton(), confirm->button(QMessageBox::Cancel)) << "Enter never resets";
    QTest::keyClick(confirm, Qt::Key_Return);
    pump();
    EXPECT_TRUE(f.state->profile()) << "cancel keeps everything";

    click(s->resetButton());
    QPointer<SettingsView> sheet = s;
    QPushButton* reset = findByText<QPushButton>(s->resetConfirmation(), "Reset");
    click(reset);
    pump();
    EXPECT_FALSE(f.state->profile());
    EXPECT_EQ(f.state->backendURL(), "http://127.0.0.1:1") << "the server chosen stays";
    EXPECT_TRUE(!sheet || !sheet->isVisible()) << "the sheet closes";
    auto* onboarding = qobject_cast<OnboardingView*>(f.root->screen());
    ASSERT_NE(onboarding, nullptr);
    EXPECT_EQ(ConnectionSecrets::apiKey(CodingApp::cursor), std::optional<QString>("key_kept"));
    EXPECT_TRUE(onboarding->cursorConnectedLabel()->isVisibleTo(onboarding)) << "the key is still connected";
}

TEST(CursorAPIKeyHelp, LinksOpenInTheBrowserAndDetailsWrap) {
    Settings f;
    SettingsView* s = f.open();
    CursorAPIKeyHelpView* help = s->sourceRow(CodingApp::cursor)->help();
    ASSERT_TRUE(help->isVisibleTo(s));
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler("https", &recorder, "open");
    click(help->dashboardLink());
    click(help->docsLink());
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(recorder.opened, (QList<QUrl>{QUrl("https://cursor.com/dashboard"),
                                            QUrl("https://cursor.com/docs/account/teams/admin-api")}));
    EXPECT_TRUE(s->isVisible()) << "the sheet stays open";

    const QStringList titles{"Open Cursor Dashboard", "Go to Settings -> Advanced", "Create an Admin API key",
                             "Paste it here"};
    for (const QString& title : titles)
        EXPECT_NE(findByText<QLabel>(help, title), nullptr) << title.toStdString();
    for (QLabel* label : help->findChildren<QLabel*>()) {
        if (label->text().size() < 60)
            continue;
        EXPECT_TRUE(label->wordWrap()) << label->text().toStdString();
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "not cut: " << label->text().toStdString();
        if (label->fontMetrics().horizontalAdvance(label->text()) > label->width()) {
            EXPECT_GT(label->height(), label->fontMetrics().height() * 3 / 2)
                << "wrapped: " << label->text().toStdString();
        }
    }
    EXPECT_NE(findByText<QLabel>(help, "Admin API keys usually start with key_. Optional: add your Cursor account "
                                       "email to filter team usage to you."),
              nullptr);
}

// A bad Cursor key showed a green "Connected": a stored key is no proof that it works.
TEST(SourceBadge, AKeyIsConnectedOnlyOnceAReadWithItSucceeded) {
    using T = SourceBadge::Tone;
    const struct {
        const char* name;
        bool detected, throughKey;
        AppState::SourceHealth health;
        SourceBadge expected;
    } cases[] = {
        {"logs found", true, false, {}, {"Connected", T::green}},
        {"no logs", false, false, {}, {"Not found", T::secondary}},
        {"key, not read yet", true, true, {}, {"Not checked yet", T::secondary}},
        {"key, read", true, true, {true, {}}, {"Connected", T::green}},
        {"key, read failed", true, true, {false, "Cursor API rejected the key"}, {"Failed", T::red}},
        {"no key", false, true, {true, {}}, {"Not found", T::secondary}},
        {"logs unreadable", true, false, {false, "Permission denied"}, {"Failed", T::red}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sourceBadge(c.detected, c.throughKey, c.health), c.expected) << c.name;
}

// Needs the keyring session. A key whose reads fail showed a green "Connected".
TEST(Settings, ACursorKeyWhoseReadsFailShowsTheFailureNotConnected) {
    Settings f;
    SettingsView* s = f.open(); // the Cursor API stands in at a port where nothing listens
    f.state->saveAPIConnection(CodingApp::cursor, "key_unreachable", std::nullopt);
    f.settle();
    UsageSourceRow* row = s->sourceRow(CodingApp::cursor);
    EXPECT_EQ(row->badge()->text(), "Failed");
    EXPECT_EQ(row->badge()->palette().color(QPalette::WindowText),
              Style::colorOf(Style::Tone::red, QApplication::palette()));
    // Shown once detection, run again for the new key, has put Cursor among the sources found.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->error()->isVisibleTo(s); }, 10'000));
    EXPECT_FALSE(row->error()->text().isEmpty());
    EXPECT_EQ(row->error()->text(), f.state->sourceHealth().at(CodingApp::cursor).error);
}

TEST(Settings, ReturnInAFieldNeverPressesAButtonOfTheSheet) {
    Settings f;
    SettingsView* s = f.open();
    for (QPushButton* button : s->findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
    }
    UsageSourceRow* cursor = s->sourceRow(CodingApp::cursor);
    const struct {
        const char* name;
        QLineEdit* field;
    } cases[] = {
        {"backend", s->backendField()},
        {"Cursor key", cursor->keyFields()->keyField()},
        {"Cursor e-mail", cursor->keyFields()->emailField()},
    };
    for (const auto& c : cases) {
        type(c.field, "0");
        QTest::keyClick(c.field, Qt::Key_Return);
        EXPECT_EQ(s->pictureSection()->chooser(), nullptr) << c.name << ": the picture chooser opened";
        EXPECT_TRUE(s->isVisible()) << c.name;
        EXPECT_FALSE(f.state->apiKeyConnections().count(CodingApp::cursor) &&
                     f.state->apiKeyConnections().at(CodingApp::cursor))
            << c.name;
    }
    EXPECT_EQ(f.state->backendURL(), "http://127.0.0.1:10") << "the backend field still applies on Return";
}

TEST(Settings, WrappedTextsAreAsTallAsTheirLinesAndNothingTrailsTheReset) {
    Settings f;
    SettingsView* s = f.open();
    f.settle(); // the sheet's detection has delivered its texts
    shown(s);
    expectWrappedLabelsFit(s);
    QWidget* column = s->findChild<QScrollArea*>()->widget();
    const int resetBottom = s->resetButton()->mapTo(column, QPoint(0, s->resetButton()->height())).y();
    EXPECT_LE(column->height() - resetBottom, column->layout()->contentsMargins().bottom())
        << "empty space after the last control";
}

#include "SettingsTest.moc"

TEST(ComputersSection, LastUploadTexts) {
    const QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(15, 0)).toUTC();
    const struct {
        QDateTime at;
        QString text;
    } cases[] = {
        {{}, "No upload yet"},
        {now.addSecs(-20), "Last upload just now"},
        {now.addSecs(30), "Last upload just now"}, // a clock a little ahead
        {now.addSecs(-5 * 60), "Last upload 5 min ago"},
        {now.addSecs(-3 * 3600 - 60), "Last upload 3 h ago"},
        {now.addDays(-1).addSecs(-3600), "Last upload yesterday"},
        {now.addDays(-9),
         "Last upload on " + QLocale().toString(now.addDays(-9).toLocalTime().date(), QLocale::ShortFormat)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputersSection::lastUploadText(c.at, now), c.text) << c.at.toString(Qt::ISODate).toStdString();
}

// The settings list the profile's computers from the real server: a code for another one,
// a name edited in place, and Remove for any computer but this one.
TEST(ComputersSection, AddRenameAndRemoveAgainstTheRealServer) {
    ServerProcess server;
    UiFixture f;
    f.home.writeLogs(QDateTime::currentDateTimeUtc());
    AppState& state = f.start(server.url());
    state.setDemoMode(false);
    state.createProfile("ana");
    f.settle();
    await(state.refreshAll());
    // Another computer of the profile, added with a code.
    const auto added = await(state.addAnotherComputer());
    ASSERT_TRUE(added);
    SyncClient deskClient{&f.network};
    await(deskClient.redeemTransferCode(added->code, server.url(), std::nullopt, "desk"));
    await(deskClient.uploadAggregates(*state.profile(), {}, server.url()));

    SettingsView s(state);
    s.show();
    ComputersSection* section = s.computersSection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->rows().size() == 2; }, 10'000));
    QUuid desk; // as this computer's list names it
    for (const auto& row : section->rows())
        if (row.id != state.thisComputer().id)
            desk = row.id;
    const auto rowOf = [&](const QUuid& id) -> const ComputersSection::Row* {
        for (const auto& row : section->rows())
            if (row.id == id)
                return &row;
        return nullptr;
    };
    ASSERT_NE(rowOf(desk), nullptr);
    const auto* here = rowOf(state.thisComputer().id);
    ASSERT_NE(here, nullptr);
    EXPECT_EQ(here->remove, nullptr) << "this computer is not removed from here";
    EXPECT_EQ(here->detail->text(), "This computer · Last upload just now");
    EXPECT_EQ(here->name->text(), state.thisComputer().name);

    click(section->addButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->codeLabel()->isVisible(); }, 10'000));
    EXPECT_TRUE(
        QRegularExpression("^[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}$").match(section->codeLabel()->text()).hasMatch())
        << section->codeLabel()->text().toStdString();

    QLineEdit* name = rowOf(desk)->name;
    name->setText("Desk at home");
    emit name->editingFinished();
    const auto deskName = [&] {
        for (const ProfileComputer& computer : state.computers())
            if (computer.id == desk)
                return computer.name;
        return QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return deskName() == "Desk at home"; }, 10'000));

    // Removing asks first, naming the computer; Enter keeps it.
    click(rowOf(desk)->remove);
    QMessageBox* confirm = section->removeConfirmation();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), "Remove Desk at home from your profile?");
    EXPECT_EQ(confirm->defaultButton(), confirm->button(QMessageBox::Cancel));
    QTest::keyClick(confirm, Qt::Key_Return);
    pump();
    EXPECT_EQ(section->removeConfirmation(), nullptr);
    EXPECT_EQ(section->rows().size(), 2u) << "Enter never removes";
    click(rowOf(desk)->remove);
    click(findByText<QPushButton>(section->removeConfirmation(), "Remove"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->rows().size() == 1; }, 10'000));
    await(state.refreshComputers());
    EXPECT_EQ(state.computers().size(), 1u);

    // The code names its server (it worked only where the new computer's default pointed), and
    // the list follows the other computer's use of it without being opened again.
    const QString firstCode = section->codeLabel()->text();
    click(section->addButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->codeLabel()->text() != firstCode; }, 10'000));
    EXPECT_EQ(section->codeServerLabel()->text(), QStringLiteral("on 127.0.0.1:%1").arg(server.port()));
    click(section->copyCodeLinkButton());
    const auto link = TransferLink::parse(QApplication::clipboard()->text());
    ASSERT_TRUE(link) << QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(link->server, server.url());
    EXPECT_EQ(link->code, section->codeLabel()->text());
    StateFixture laptop;
    AppState& other = laptop.start(link->server);
    ASSERT_TRUE(await(other.useProfileWithCode(link->code))) << other.syncStatus().toStdString();
    laptop.settle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return section->rows().size() == 2; }, 3 * 5'000)) << "without reopening";
    EXPECT_FALSE(section->codeLabel()->isVisible()) << "the code is spent";
}
