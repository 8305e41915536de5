#include "desktop/StartAtLogin.h"
#include "storage/KeychainStore.h"
#include "support/Await.h"
#include "support/ServerProcess.h"
#include "ui/BackendField.h"
#include "ui/ContentView.h"
#include "ui/CursorKeyFields.h"
#include "ui/DashboardView.h"
#include "ui/EditCommands.h"
#include "ui/HandlePreview.h"
#include "ui/OnboardingView.h"
#include "ui/Style.h"
#include "ui/UiFixture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>

using namespace burnboard;
using namespace burnboard::test;

namespace {

struct Onboarding : UiFixture {
    std::unique_ptr<ContentView> root;
    OnboardingView* view() const { return qobject_cast<OnboardingView*>(root->screen()); }
    void open() {
        if (!state)
            start();
        root = std::make_unique<ContentView>(*state);
        root->show();
        pump();
    }
    ~Onboarding() {
        root.reset();
        ConnectionSecrets::deleteAPIKey(CodingApp::cursor);
    }
};

} // namespace

// An emoji-only handle enabled Start Tracking, whose click then did nothing and said nothing;
// dropped characters and a cut went without a word.
TEST(Onboarding, TheHandleShowsAsItWillBeAndStartTrackingSaysWhyNot) {
    const QString tooLong = QString(150, QChar('a'));
    const struct {
        QString typed;
        bool enabled;
        QString shown;
        bool red;
    } cases[] = {
        {"", false, "", false},
        {" \t ", false, "", false},
        {"quill", true, "You will be @quill", false},
        {"  Quill  ", true, "You will be @quill", false},
        {"Sarah Cohen 42!", true, "You will be @sarahcohen42 (spaces and symbols are left out)", false},
        {"!!!", false, "A handle needs at least one letter or digit.", true},
        {"\U0001F525\U0001F525\U0001F525", false, "A handle needs at least one letter or digit.", true},
        {tooLong, true, "You will be @" + tooLong.left(64) + " (handles have at most 64 characters)", false},
    };
    Onboarding f;
    f.open();
    QLabel* preview = f.view()->handlePreviewLabel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        f.view()->handleField()->clear();
        f.view()->handleField()->insert(c.typed); // as typed or pasted (keyClicks takes ASCII only)
        EXPECT_EQ(f.view()->startButton()->isEnabled(), c.enabled);
        EXPECT_EQ(preview->isVisibleTo(f.view()), !c.shown.isEmpty());
        EXPECT_EQ(preview->text().remove(QChar(0x200B)), c.shown); // long words may break anywhere
        EXPECT_EQ(preview->palette().color(QPalette::WindowText) == Style::red(QApplication::palette()), c.red);
        EXPECT_EQ(handlePreview(c.typed).problem, c.red);
    }
    // What it said is what is made.
    f.view()->handleField()->clear();
    type(f.view()->handleField(), tooLong + " x");
    click(f.view()->startButton());
    ASSERT_TRUE(f.state->profile());
    EXPECT_EQ(f.state->profile()->handle, tooLong.left(64));
}

TEST(Onboarding, StartTrackingCreatesTheProfileAndShowsTheDashboard) {
    Onboarding f;
    f.open();
    type(f.view()->handleField(), "  Quill  ");
    f.view()->demoModeSwitch()->setChecked(false);
    click(f.view()->startButton());
    pump();
    ASSERT_TRUE(f.state->profile());
    EXPECT_EQ(f.state->profile()->handle, "quill");
    EXPECT_NE(qobject_cast<DashboardView*>(f.root->screen()), nullptr);
    const AppData stored = f.stored();
    ASSERT_TRUE(stored.profile);
    EXPECT_EQ(stored.profile->handle, "quill");
    EXPECT_FALSE(stored.demoMode);
    EXPECT_TRUE(StartAtLogin::isOn()) << "a tray app starts with the session from now on";
}

// Laid out at the spacings drawn for the desktop's smaller controls, the form outgrew the
// frame and squeezed the key fields to slivers.
TEST(Onboarding, FieldsAreNotSqueezedInTheFrame) {
    Onboarding f;
    f.open();
    for (QLineEdit* field : f.view()->findChildren<QLineEdit*>()) {
        if (field->isVisibleTo(f.view())) {
            EXPECT_GE(field->height(), field->sizeHint().height()) << field->placeholderText().toStdString();
        }
    }
    QPushButton* start = f.view()->startButton();
    EXPECT_LE(start->mapTo(f.root.get(), QPoint(0, start->height())).y(), 600);

    // A long handle with no space stretched the card past the window.
    type(f.view()->handleField(), QString(64, QLatin1Char('m')));
    pump();
    QLabel* preview = f.view()->handlePreviewLabel();
    EXPECT_LE(preview->mapTo(f.root.get(), QPoint(preview->width(), 0)).x(), f.root->width());
    EXPECT_EQ(preview->text().remove(QChar(0x200B)), "You will be @" + QString(64, QLatin1Char('m')));
    // Buttons in tight rows keep their side padding.
    EXPECT_GE(f.view()->useProfileButton()->minimumWidth(), f.view()->useProfileButton()->sizeHint().width());
}

TEST(Onboarding, SwitchesAreStoredAtOnceAndCursorOffHidesTheKeyFields) {
    Onboarding f;
    f.open();
    OnboardingView* v = f.view();
    EXPECT_TRUE(v->cursorFields()->isVisibleTo(v));
    click(v->appSwitch(CodingApp::cursor));
    click(v->appSwitch(CodingApp::codex));
    AppSet rest(allCodingApps.begin(), allCodingApps.end());
    rest.erase(CodingApp::cursor);
    rest.erase(CodingApp::codex);
    EXPECT_EQ(f.state->enabledApps(), rest);
    EXPECT_FALSE(v->cursorFields()->isVisibleTo(v));
    EXPECT_FALSE(v->cursorConnectedLabel()->isVisibleTo(v));
    EXPECT_EQ(f.stored().sourceSettings.enabledApps, rest) << "stored before any profile";
    click(v->appSwitch(CodingApp::cursor));
    EXPECT_TRUE(v->cursorFields()->isVisibleTo(v));
}

TEST(Onboarding, DemoSwitchTakesTheStoredValueWhenShown) {
    Onboarding f;
    f.start();
    f.state->setDemoMode(false);
    f.open();
    EXPECT_FALSE(f.view()->demoModeSwitch()->isChecked());
    click(f.view()->demoModeSwitch());
    EXPECT_FALSE(f.state->demoMode()) << "nothing is stored until Start Tracking";
}

// Demo mode stayed on although real usage was there, so the board showed samples over it.
TEST(Onboarding, TheDemoSwitchStartsOffWhenUsageIsFound) {
    const struct {
        const char* name;
        bool logs;
        bool key;
        bool userTurnsItOn;
        bool expected;
    } cases[] = {
        {"nothing found", false, false, false, true},
        {"Claude Code logs", true, false, false, false},
        {"a Cursor key typed", false, true, false, false},
        {"logs, but the user wants the demo", true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Onboarding f;
        if (c.logs)
            f.home.write(".claude/projects/app/session.jsonl", "{}\n");
        f.start();
        f.open();
        OnboardingView* v = f.view();
        if (c.userTurnsItOn && v->demoModeSwitch()->isChecked())
            click(v->demoModeSwitch()); // off, then on again below: the user's own choice
        if (c.userTurnsItOn)
            click(v->demoModeSwitch());
        f.settle(); // detection has answered
        if (c.key)
            v->cursorFields()->keyField()->setText("key_typed");
        EXPECT_EQ(v->demoModeSwitch()->isChecked(), c.expected);
    }
}

TEST(Onboarding, PasteKeyReplacesTheFieldWithTheTrimmedClipboardText) {
    Onboarding f;
    f.open();
    CursorKeyFields* fields = f.view()->cursorFields();
    type(fields->keyField(), "typed");
    QApplication::clipboard()->setText("  key_abc123 \n");
    click(fields->pasteButton());
    EXPECT_EQ(fields->keyField()->text(), "key_abc123");
    QApplication::clipboard()->setMimeData(new QMimeData); // no text at all
    click(fields->pasteButton());
    EXPECT_EQ(fields->keyField()->text(), "");
    QApplication::clipboard()->clear();
    type(fields->keyField(), "x");
    click(fields->pasteButton());
    EXPECT_EQ(fields->keyField()->text(), "");
}

TEST(Onboarding, CtrlKPastesLikeCtrlV) {
    Onboarding f;
    f.open();
    EditCommands commands;
    qApp->installEventFilter(&commands);
    QLineEdit* handle = f.view()->handleField();
    type(handle, "ab");
    QApplication::clipboard()->setText("cd");
    QTest::keyClick(handle, Qt::Key_Home);
    QTest::keyClick(handle, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(handle->text(), "cdab") << "pasted at the cursor, nothing deleted";
    qApp->removeEventFilter(&commands);
}

// Needs the keyring session: the key goes to the Secret Service.
// A handle of punctuation and emoji used to start nothing and say nothing, and the typed key
// was connected anyway; now Start Tracking waits, says why, and keeps what was typed.
TEST(Onboarding, AKeyWaitsForAHandleThatGivesAProfile) {
    Onboarding f;
    f.open();
    OnboardingView* v = f.view();
    click(v->appSwitch(CodingApp::cursor)); // off: a typed key still connects and enables Cursor
    v->cursorFields()->keyField()->setText("key_secret");
    v->cursorFields()->emailField()->setText("  Me@Example.COM ");
    type(v->handleField(), "!!! ");
    v->handleField()->insert(QString::fromUtf8("\xF0\x9F\x94\xA5")); // as an input method would
    EXPECT_FALSE(v->startButton()->isEnabled()) << "punctuation and emoji make no handle";
    EXPECT_EQ(v->handlePreviewLabel()->text(), "A handle needs at least one letter or digit.");
    QTest::keyClick(v->handleField(), Qt::Key_Return);
    pump();
    EXPECT_FALSE(f.state->profile());
    EXPECT_EQ(v->cursorFields()->keyField()->text(), "key_secret") << "nothing typed is lost";
    EXPECT_FALSE(ConnectionSecrets::apiKey(CodingApp::cursor));

    type(v->handleField(), "ana");
    click(v->startButton());
    pump();
    ASSERT_TRUE(f.state->profile());
    EXPECT_EQ(f.state->profile()->handle, "ana");
    EXPECT_EQ(ConnectionSecrets::apiKey(CodingApp::cursor), std::optional<QString>("key_secret"));
    EXPECT_TRUE(f.state->enabledApps().count(CodingApp::cursor));
    EXPECT_FALSE(f.state->demoMode()) << "connecting a key ends demo mode";
    const AppData stored = f.stored();
    ASSERT_TRUE(stored.sourceSettings.apiAccountEmails);
    EXPECT_EQ(stored.sourceSettings.apiAccountEmails->at(CodingApp::cursor), "me@example.com");
}

TEST(Onboarding, AnInviteLinkNamesWhoInvitesAndStartTrackingJoinsThem) {
    ServerProcess server;
    Onboarding f;
    f.open();
    const QString before = f.state->backendURL();
    const UserProfile bo = await(f.client.upsertUser(UserProfile::make("bo"), server.url()));
    QLabel* join = f.view()->joinLabel();
    EXPECT_FALSE(join->isVisible());

    // Bad links say why and hold no invitation; emptying the field leaves none either.
    const struct {
        QString typed;
        const char* shown;
    } bad[] = {
        {"https://board.example.org/join/abc", "The invite code in this link is not valid."},
        {"http://board.example.org/join/ABCD2345", "This server uses plain http on a public address, where anyone on "
                                                   "the way could read your id: it needs HTTPS."},
        {"hello", "This is not a Burnboard invite link."},
        {server.url() + "/join/ZZZZ2345", "No user has that invite code."},
    };
    for (const auto& c : bad) {
        f.view()->inviteLinkField()->clear();
        type(f.view()->inviteLinkField(), c.typed);
        EXPECT_TRUE(QTest::qWaitFor([&] { return join->text() == c.shown; }, 10'000)) << join->text().toStdString();
        EXPECT_TRUE(join->isVisible());
    }
    f.view()->inviteLinkField()->clear();
    pump();
    EXPECT_FALSE(join->isVisible());
    EXPECT_FALSE(f.state->pendingJoin());

    type(f.view()->inviteLinkField(), " " + server.url() + "/join/" + bo.inviteCode + " ");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return join->text() == QStringLiteral("Joining @bo on 127.0.0.1:%1").arg(server.port()); }, 10'000))
        << join->text().toStdString();
    EXPECT_EQ(f.state->backendURL(), before) << "nothing changes until Start Tracking";
    type(f.view()->handleField(), "ana");
    click(f.view()->startButton());
    f.settle();
    EXPECT_EQ(f.state->backendURL(), server.url() + "/api");
    const auto asked = await(f.client.fetchFriends(bo, server.url()));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].handle, "ana");
    EXPECT_EQ(asked[0].direction, FriendRequestDirection::inbound);
}

// The header copies a link, the friends card shows a code to read aloud: the first-start
// field refused the code.
TEST(Onboarding, ABareCodeInvitesToTheServerThisAppUses) {
    ServerProcess server;
    Onboarding f;
    f.start(server.url());
    f.open();
    const UserProfile bo = await(f.client.upsertUser(UserProfile::make("bo"), server.url()));
    f.view()->inviteLinkField()->insert(" " + bo.inviteCode.toLower() + "\n");
    QLabel* join = f.view()->joinLabel();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return join->text() == QStringLiteral("Joining @bo on 127.0.0.1:%1").arg(server.port()); }, 10'000))
        << join->text().toStdString();
    type(f.view()->handleField(), "ana");
    click(f.view()->startButton());
    f.settle();
    ASSERT_EQ(await(f.client.fetchFriends(bo, server.url())).size(), 1u);
}

// Without an invite link the first user registered at the placeholder address; the only way
// out was the settings.
TEST(Onboarding, TheHostChoosesTheirServerAtFirstStart) {
    ServerProcess server;
    Onboarding f;
    f.open();
    OnboardingView* v = f.view();
    EXPECT_FALSE(v->otherServerField()->isVisible()) << "collapsed at first";
    click(v->otherServerToggle());
    ASSERT_TRUE(v->otherServerField()->isVisible());
    QLineEdit* field = v->otherServerField()->field();
    field->clear();
    type(field, "http://192.168.1.5:8787");
    EXPECT_TRUE(v->otherServerField()->warning()->isVisible()) << "the settings' warning";
    field->clear();
    type(field, " " + server.url() + " ");
    EXPECT_FALSE(v->otherServerField()->warning()->isVisible());

    // A code read aloud by a friend on that server is for that server.
    const UserProfile bo = await(f.client.upsertUser(UserProfile::make("bo"), server.url()));
    type(v->inviteLinkField(), bo.inviteCode);
    EXPECT_TRUE(QTest::qWaitFor([&] { return v->joinLabel()->text().startsWith("Joining @bo on 127.0.0.1:"); }, 10'000))
        << v->joinLabel()->text().toStdString();
    v->inviteLinkField()->clear();
    type(v->handleField(), "host");
    click(v->startButton());
    f.settle();
    EXPECT_EQ(f.state->backendURL(), server.url());
    EXPECT_EQ(f.state->syncStatus(), "Synced");
    EXPECT_TRUE(await(f.client.fetchFriends(bo, server.url())).empty()) << "the code was taken back";
}

// Fifteen ticked boxes with no sign of which assistants are on this computer.
TEST(Onboarding, AssistantsFoundHereComeFirstAndMarkedTheRestUnderOneLine) {
    Onboarding f;
    f.home.write(".claude/projects/app/session.jsonl", "{}\n");
    f.open();
    OnboardingView* v = f.view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return v->otherAppsToggle()->isVisible(); }, 10'000));
    EXPECT_TRUE(v->appSwitch(CodingApp::claudeCode)->isVisible());
    EXPECT_TRUE(v->foundMark(CodingApp::claudeCode)->isVisible());
    EXPECT_EQ(v->foundMark(CodingApp::claudeCode)->text(), "found on this computer");
    EXPECT_FALSE(v->appSwitch(CodingApp::codex)->isVisible());
    EXPECT_EQ(v->otherAppsToggle()->text(), QStringLiteral("%1 more, not found here").arg(allCodingApps.size() - 1));
    click(v->otherAppsToggle());
    pump();
    EXPECT_TRUE(v->appSwitch(CodingApp::codex)->isVisible());
    EXPECT_FALSE(v->foundMark(CodingApp::codex)->isVisible());
    EXPECT_TRUE(v->appSwitch(CodingApp::codex)->isChecked()) << "still read once it appears";
}

// "127.0.0.1:28787" was stored without a scheme, the invitation typed beside it was dropped
// without a word, and the message blamed the invite field.
TEST(Onboarding, TheServerTypedAtFirstStartIsCheckedAndTheInvitationBesideItKept) {
    ServerProcess server;
    const QString hostPort = QStringLiteral("127.0.0.1:%1").arg(server.port());
    const struct {
        QString typed;
        bool startable;
        QString problem;
    } cases[] = {
        {hostPort, true, {}},
        {QStringLiteral("ftp://x"), false,
         QStringLiteral("A server address starts with https:// (or http:// on this computer or your home network).")},
        {QStringLiteral("board example.org"), false, QStringLiteral("A server address has no spaces in it.")},
        {QStringLiteral("boardhost"), true, {}},
        {QString(), true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        Onboarding f;
        f.open();
        OnboardingView* v = f.view();
        click(v->otherServerToggle());
        v->otherServerField()->field()->clear();
        type(v->otherServerField()->field(), c.typed);
        type(v->handleField(), "mira");
        EXPECT_EQ(v->startButton()->isEnabled(), c.startable);
        EXPECT_EQ(v->otherServerField()->problem()->isVisibleTo(v), !c.problem.isEmpty());
        EXPECT_EQ(v->otherServerField()->problem()->text(), c.problem);
    }

    // The case that failed: the scheme is added and the code read aloud joins its owner there.
    Onboarding f;
    f.open();
    OnboardingView* v = f.view();
    const UserProfile bo = await(f.client.upsertUser(UserProfile::make("bo"), server.url()));
    click(v->otherServerToggle());
    v->otherServerField()->field()->clear();
    type(v->otherServerField()->field(), hostPort);
    type(v->inviteLinkField(), bo.inviteCode);
    EXPECT_TRUE(QTest::qWaitFor([&] { return v->joinLabel()->text().startsWith("Joining @bo on 127.0.0.1:"); }, 10'000))
        << v->joinLabel()->text().toStdString();
    type(v->handleField(), "mira");
    click(v->startButton());
    f.settle();
    EXPECT_EQ(f.state->backendURL(), "http://" + hostPort);
    ASSERT_EQ(await(f.client.fetchFriends(bo, server.url())).size(), 1u) << "the invitation went out";

    // A code with no server to be for says so, under the invite field, and holds the start.
    Onboarding alone;
    alone.start(QString()); // no server chosen
    alone.open();
    type(alone.view()->inviteLinkField(), bo.inviteCode);
    type(alone.view()->handleField(), "mira");
    EXPECT_FALSE(alone.view()->startButton()->isEnabled()) << "the invitation is never dropped";
    EXPECT_EQ(alone.view()->joinLabel()->text(),
              "A code alone does not say which server it is on: paste the whole link, or type the server under "
              "“Use another server”.");
}

// A link to a dead or misspelt host showed green, and Start Tracking made it the backend.
TEST(Onboarding, AServerThatDoesNotAnswerIsSaidAndUsedOnlyWhenConfirmed) {
    Onboarding f;
    f.open();
    const QString before = f.state->backendURL();
    QLabel* join = f.view()->joinLabel();
    type(f.view()->handleField(), "ana");
    type(f.view()->inviteLinkField(), "https://127.0.0.1:1/join/ABCD2345");
    EXPECT_TRUE(QTest::qWaitFor([&] { return join->text().startsWith("127.0.0.1:1 did not answer ("); }, 10'000))
        << join->text().toStdString();
    EXPECT_TRUE(f.view()->joinAnywaySwitch()->isVisible());
    EXPECT_FALSE(f.view()->startButton()->isEnabled()) << "neither leave the invitation behind nor move blindly";
    QTest::keyClick(f.view()->handleField(), Qt::Key_Return);
    pump();
    EXPECT_FALSE(f.state->profile());

    click(f.view()->joinAnywaySwitch());
    EXPECT_TRUE(f.view()->startButton()->isEnabled());
    click(f.view()->startButton());
    f.settle();
    ASSERT_TRUE(f.state->profile());
    EXPECT_NE(f.state->backendURL(), before);
    EXPECT_EQ(f.state->backendURL(), "https://127.0.0.1:1/api") << "the user said so";
}

// Plain http on a home network is allowed, and said.
TEST(Onboarding, AnUnencryptedHomeServerIsSaidInTheJoinStep) {
    Onboarding f;
    f.open();
    type(f.view()->inviteLinkField(), "http://burnboard-test-nowhere.home.arpa:9/join/ABCD2345");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return f.view()->joinLabel()->text().endsWith("\nNot encrypted: your id and totals travel in the clear.");
        },
        10'000))
        << f.view()->joinLabel()->text().toStdString();
    f.view()->inviteLinkField()->clear();
    pump();
    EXPECT_FALSE(f.view()->joinLabel()->isVisible());
}

// A truncated state file made the first-start screen look like a new install, and the same
// handle then became "@bob2" without a word.
TEST(Onboarding, DataThatCouldNotBeReadIsSaidToBeSetAside) {
    Onboarding f;
    f.open();
    EXPECT_FALSE(f.view()->setAsideNotice()->isVisible()) << "a first install says nothing";
    f.settle(); // the screen's detection of the assistants ends before the state goes
    f.root.reset();
    f.state.reset();
    QDir().mkpath(f.home.stateFolder());
    QFile file(f.home.stateFolder() + "/state.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"profile":{"id":"0A7E3F00-1111-4222-8333-444455556666","handle":"bob",)");
    file.close();
    f.open();
    QLabel* notice = f.view()->setAsideNotice();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().contains(f.home.stateFolder().replace(QDir::homePath(), "~") + "/state.json"))
        << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains("friends will see the profile you make now as a new account"));
    type(f.view()->handleField(), "bob");
    click(f.view()->startButton());
    f.settle();
    EXPECT_EQ(QDir(f.home.stateFolder()).entryList({"state.json.unreadable-*"}).size(), 1) << "the old file is kept";
}

TEST(Onboarding, ALinkFromTheDesktopReplacesWhatWasTypedAndCanBeDeclined) {
    ServerProcess server;
    Onboarding f;
    f.open();
    const UserProfile bo = await(f.client.upsertUser(UserProfile::make("bo"), server.url()));
    type(f.view()->inviteLinkField(), "not a link");
    EXPECT_EQ(f.view()->joinLabel()->text(), "This is not a Burnboard invite link.");

    // As a second launch hands it over.
    const JoinLink link{server.url() + "/api", bo.inviteCode};
    f.state->startJob([&] { return f.state->openJoinLink(link); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.view()->joinLabel()->text().startsWith("Joining @bo"); }, 10'000))
        << f.view()->joinLabel()->text().toStdString();
    EXPECT_EQ(JoinLink::parse(f.view()->inviteLinkField()->text()), link) << "the field shows what will be joined";

    f.view()->inviteLinkField()->clear();
    pump();
    EXPECT_FALSE(f.state->pendingJoin()) << "emptying the field declines it";
    EXPECT_FALSE(f.view()->joinLabel()->isVisible());
}
