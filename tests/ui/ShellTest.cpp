/*
 * Runs the desktop app inside the test process: an AppDelegate is built on state from the fixture,
 * then its windows, tray text and message boxes are read and clicked. Shell owns the delegate and
 * the waiting, while the tests that need a board start a ServerProcess and play the other people
 * through the fixture's client, so the app learns of them by fetching. NotificationHost answers on
 * the session bus and records what arrives. The JoinPrompt tests need no app and check wording and
 * decisions from tables. Background work must be settled with finishRefresh before its results are
 * read or the state is destroyed.
 */
#include "app/AppDelegate.h"
#include "desktop/BoardHost.h"
#include "support/Await.h"
#include "support/MessageBoxes.h"
#include "support/ServerProcess.h"
#include "ui/ContentView.h"
#include "ui/DashboardView.h"
#include "ui/FriendsCard.h"
#include "ui/JoinPrompt.h"
#include "ui/MainWindow.h"
#include "ui/PopupWindow.h"
#include "ui/SettingsView.h"
#include "ui/TrayItem.h"
#include "ui/UiFixture.h"
#include "ui/UsageCards.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>

using namespace burnboard;
using namespace burnboard::test;

namespace {
// The desktop's notification service, as the app meets it on the session bus.
class NotificationHost : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString app, summary, body;
        QStringList actions;
    };
    // Entries are appended and never removed, so an entry's index plus one is the id its sender
    // was given.
    QList<Shown> shown;

    // A connection of its own name, apart from the shared session connection. The object is
    // registered before the service name is claimed, so a caller that finds the name also finds
    // something to answer it.
    NotificationHost()
        : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notifications"))) {
        // Exports the slots alone, under the interface named in Q_CLASSINFO. click() is an
        // ordinary method and stays off the bus.
        bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots);
        bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    // Undoes the constructor in reverse: the name goes first, so no new call is routed to an
    // object that is leaving. Qt keeps the connection open while a QDBusConnection still refers to
    // it, so it closes once the bus member is destroyed after this body.
    ~NotificationHost() override {
        bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("notifications"));
    }
    // What a click on the notification's body sends.
    void click(uint id) {
        // A signal without a destination reaches whoever listens for it, so the id is what ties
        // the click to one notification. It must be a value Notify returned.
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        // "default" is the action key the notification standard reserves for activating the
        // notification itself rather than one of its buttons.
        signal << id << QStringLiteral("default");
        bus.send(signal);
    }

public Q_SLOTS:
    // Qt matches an incoming call to a slot by name and argument types, so the unused parameters
    // must stay, in this order. Without them the call would find no slot and nothing would be
    // recorded.
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout) {
        Q_UNUSED(replaces)
        Q_UNUSED(icon)
        Q_UNUSED(hints)
        Q_UNUSED(timeout)
        shown.push_back({app, summary, body, actions});
        // Taken after the append, so the first id is 1 and zero is never returned. A call that
        // asks to replace an earlier notification still adds an entry, which lets a test count
        // repeats.
        return uint(shown.size());
    }

private:
    QDBusConnection bus;
};

// Destruction runs from the inside out: the destructor body settles the state, then the delegate
// goes, then the UiFixture base with the client and seams the app was using.
struct Shell : UiFixture {
    // Null until launch(), and again once a test resets it; the destructor allows for both.
    std::unique_ptr<AppDelegate> delegate;
    void launch() {
        // The delegate takes ownership of the state, so references from delegate->state() are
        // valid only while the delegate lives.
        delegate = std::make_unique<AppDelegate>(std::make_unique<AppState>(seams()));
        // Set before launching finishes, because the first refresh starts there and would
        // otherwise use the address the state came with. This one stays on the local machine.
        delegate->state().setBackendURL("http://127.0.0.1:1");
        delegate->applicationDidFinishLaunching();
        pump();
    }
    // Launched, then a profile with real counts on `backend`, registered there.
    AppState& launchAs(const QString& handle, const QString& backend) {
        // The server is set and demo mode is off before the profile is created, so the profile
        // registers on `backend` with real counts. On return the registration has ended, and
        // callers may read the invite code at once.
        launch();
        AppState& state = delegate->state();
        state.setBackendURL(backend);
        state.setDemoMode(false);
        state.createProfile(handle);
        finishRefresh();
        return state;
    }
    // The first refresh started at launch must end before its state goes.
    void finishRefresh() { test::settle(delegate->state()); }
    // A test that has reset the delegate must have settled first, since there is no state left to
    // wait for here.
    ~Shell() {
        if (delegate)
            finishRefresh();
    }
};
} // namespace

TEST(Shell, LaunchShowsTheFixedMainWindowAndTheWordInTheTray) {
    Shell f;
    f.launch();
    MainWindow* window = f.delegate->mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Burnboard");
    EXPECT_EQ(window->size(), QSize(400, 600));
    // A fixed size: a maximize button would do nothing.
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // Equal limits are what pin the size in Qt; together with the size check above, both are 400
    // by 600.
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "not resizable";
    EXPECT_EQ(f.delegate->statusItem()->toolTip(), "Burnboard");
    // The popup already exists after launch and is merely hidden, so tests can hold its pointer
    // before it is first opened.
    EXPECT_FALSE(f.delegate->popover()->isVisible());
}

TEST(Shell, ClosingHidesTheSameWindowWhichComesBackWhereItWas) {
    Shell f;
    f.launch();
    MainWindow* window = f.delegate->mainWindow();
    window->move(123, 45);
    // Read back instead of compared with 123, 45, since the window system may place the window
    // elsewhere than asked.
    const QPoint where = window->pos();
    window->close();
    pump();
    EXPECT_FALSE(window->isVisible());
    f.delegate->applicationShouldHandleReopen();
    // Same pointer, so closing neither destroyed nor replaced the window. Code that holds it
    // across a close relies on this.
    EXPECT_EQ(f.delegate->mainWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), where);
}

TEST(Shell, TrayClickTogglesThePopupAndTheTitleFollowsTheState) {
    Shell f;
    f.launch();
    PopupWindow* popup = f.delegate->popover();
    f.delegate->togglePopover();
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->size(), QSize(400, 600));
    // The popup is expected to stay open when another window becomes active; only a second toggle
    // hides it.
    QApplication::setActiveWindow(f.delegate->mainWindow()); // clicking elsewhere
    pump();
    EXPECT_TRUE(popup->isVisible());
    f.delegate->togglePopover();
    EXPECT_FALSE(popup->isVisible());

    // Without demo rows the count is known; wait for the refresh it starts, never for a time.
    f.finishRefresh();
    f.delegate->state().setDemoMode(false);
    f.delegate->state().createProfile("quill");
    f.finishRefresh();
    // A profile without usage shows a zero after its handle, not an empty text.
    EXPECT_EQ(f.delegate->statusItem()->toolTip(), "quill 0");
    EXPECT_NE(popup->content()->screen(), nullptr);
}

TEST(Shell, CtrlQQuitsFromEveryWindowAndFromTheSettingsSheet) {
    Shell f;
    f.launch();
    f.finishRefresh();
    // The settings cases need a dashboard in both windows, so a profile is created and its refresh
    // settled before the first case runs.
    f.delegate->state().createProfile("quill");
    f.finishRefresh();
    pump();
    MainWindow* main = f.delegate->mainWindow();
    PopupWindow* popup = f.delegate->popover();
    // Quitting closes every window: each case shows its own again.
    auto showMain = [&] {
        f.delegate->showMainWindow();
        return main;
    };
    // togglePopover() would hide a popup that is already open, so it is called only when there is
    // none to see.
    auto showPopup = [&] {
        if (!popup->isVisible())
            f.delegate->togglePopover();
        return popup;
    };
    // Opens the sheet on the dashboard inside the given window and returns the sheet itself, so
    // the key press goes to the sheet and not to the window behind it.
    auto sheetOver = [](QWidget* window) -> QWidget* {
        auto* dashboard = qobject_cast<DashboardView*>(window->findChild<ContentView*>()->screen());
        dashboard->showSettings();
        return dashboard->settings();
    };
    const struct {
        const char* name;
        // A function and not a widget pointer: the window is shown when its case starts, after the
        // quit of the case before has closed it.
        std::function<QWidget*()> window;
    } cases[] = {
        {"main window", showMain},
        {"popup", showPopup},
        {"settings over the main window", [&] { return sheetOver(showMain()); }},
        {"settings over the popup", [&] { return sheetOver(showPopup()); }},
    };
    for (const auto& c : cases) {
        QWidget* window = c.window();
        ASSERT_NE(window, nullptr) << c.name;
        ASSERT_TRUE(window->isVisible()) << c.name;
        QApplication::setActiveWindow(window);
        // Queued, because a quit requested before exec() has no effect. The zero timer fires once
        // the loop below is running, and using the window as context drops the press if the window
        // is gone by then.
        QTimer::singleShot(0, window, [window] { QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier); });
        // Local to one round, so it is destroyed with the round and cannot end the loop of a later
        // case.
        QTimer unanswered; // ends the loop when the shortcut did nothing
        unanswered.setSingleShot(true);
        // Exit code 1 tells the timeout from a real quit, which ends the loop with 0.
        QObject::connect(&unanswered, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        unanswered.start(10'000);
        EXPECT_EQ(QCoreApplication::exec(), 0) << c.name << ": Ctrl+Q did not quit";
        pump();
    }
}

TEST(Shell, TheMenuHandlerOutlivesTheDelegateHarmlessly) {
    Shell f;
    f.launch();
    // A copy, because the original is destroyed along with the state when the delegate goes.
    auto handler = f.delegate->state().onMenuBarContentChange;
    // Settled by hand before the reset: the destructor skips the wait once the delegate is null.
    f.finishRefresh();
    f.delegate.reset();
    handler({{"quill", std::nullopt, 1}}); // must not touch the gone delegate
}

TEST(JoinPrompt, AsksInWordsThatNameWhoAndWhere) {
    const JoinLink link{"https://board.example.org/api", "ABCD2345"};
    const struct {
        JoinStep step;
        std::optional<QString> inviter;
        const char* current;
        const char* text;
        const char* detail;
        const char* accept;
    } cases[] = {
        {JoinStep::askToRequest, "bo", "https://board.example.org/api", "Send @bo a friend request?",
         "@bo invited you on board.example.org, the server you already use.", "Send Request"},
        {JoinStep::askToSwitch, "bo", "https://old.example:8443/api", "Join @bo on board.example.org?",
         "Your leaderboard moves from old.example:8443 to board.example.org and @bo gets a friend request. "
         "Friends on old.example:8443 no longer show.",
         "Join"},
        // No server yet: nothing is left behind.
        {JoinStep::askToSwitch, std::nullopt, "", "Join the friend who sent it on board.example.org?",
         "Your board moves to board.example.org: the friend who sent it gets a friend request, and your totals "
         "count there from now on.",
         "Join"},
        {JoinStep::ownLink, "me", "https://board.example.org/api", "This is your own invite link.",
         "Send it to friends: it opens your board in their Burnboard.", ""},
        {JoinStep::alreadyFriends, "bo", "https://board.example.org/api", "You and @bo are already friends.", "", ""},
    };
    for (const auto& c : cases) {
        const JoinPrompt prompt = joinPrompt(c.step, link, c.inviter, QString::fromUtf8(c.current));
        EXPECT_EQ(prompt.text, c.text);
        EXPECT_EQ(prompt.detail, c.detail);
        EXPECT_EQ(prompt.accept, c.accept);
    }
}

// Joining someone who was already a friend asked "Send @bo a friend request?" and then said
// "Friend request sent".
TEST(JoinPrompt, AnAcceptedFriendIsNotAskedAgain) {
    const JoinLink link{"https://board.example.org/api", "ABCD2345"};
    // Varies just the handle and the code, the two things a link can be matched by; the remaining
    // fields describe an accepted friend.
    const auto friendWith = [](const char* handle, std::optional<QString> code) {
        return Friend{QUuid::createUuid(),
                      handle,
                      code,
                      std::nullopt,
                      FriendRequestStatus::accepted,
                      FriendRequestDirection::outbound,
                      QDateTime::currentDateTimeUtc()};
    };
    // Code and handle both match without regard to case: "abcd2345" meets the link's "ABCD2345",
    // and "Bo" meets "bo". One match is enough, so either may be missing. askToSwitch is left as
    // it is, because the same handle on another server can be another person.
    const struct {
        const char* name;
        JoinStep step;
        std::optional<QString> inviter;
        std::vector<Friend> accepted;
        JoinStep expected;
    } cases[] = {
        {"no friends", JoinStep::askToRequest, "bo", {}, JoinStep::askToRequest},
        {"the code, in another case",
         JoinStep::askToRequest,
         std::nullopt,
         {friendWith("bo", "abcd2345")},
         JoinStep::alreadyFriends},
        {"the handle", JoinStep::askToRequest, "Bo", {friendWith("bo", std::nullopt)}, JoinStep::alreadyFriends},
        {"someone else", JoinStep::askToRequest, "bo", {friendWith("cy", "ZZZZ2345")}, JoinStep::askToRequest},
        {"another server: another bo",
         JoinStep::askToSwitch,
         "bo",
         {friendWith("bo", std::nullopt)},
         JoinStep::askToSwitch},
    };
    for (const auto& c : cases)
        EXPECT_EQ(joinStepWithFriends(c.step, link, c.inviter, c.accepted), c.expected) << c.name;
}

namespace {
// The full qualification is needed: inside this namespace a plain messageBox would find this
// one-argument function and hide the helper it calls.
QMessageBox* messageBox(const QString& name) { return burnboard::test::messageBox(name, 10'000); }
} // namespace

TEST(Shell, AnInviteLinkWithAProfileAsksBeforeItChangesAnything) {
    // Declared before the Shell and so destroyed after it: both servers still answer while the
    // app's last work settles.
    ServerProcess mine, theirs;
    Shell f;
    f.launch();
    AppState& state = f.delegate->state();
    state.setBackendURL(mine.url());
    state.createProfile("ana");
    f.finishRefresh();
    // bo is registered through the client on the second server only, so the app knows nothing of
    // bo until a link names the code.
    const UserProfile bo = await(f.client.upsertUser(UserProfile::make("bo"), theirs.url()));
    const QString link = theirs.url() + "/join/" + bo.inviteCode;

    // Cancelled: nothing changes.
    f.delegate->openLink(link);
    QMessageBox* box = messageBox("joinQuestion");
    ASSERT_TRUE(box);
    // Both servers share a host, so the port is what tells the user which board is meant.
    EXPECT_EQ(box->text(), QStringLiteral("Join @bo on 127.0.0.1:%1?").arg(theirs.port()));
    click(buttonTitled(box, "Cancel"));
    f.finishRefresh();
    EXPECT_EQ(state.backendURL(), mine.url());
    EXPECT_TRUE(await(f.client.fetchFriends(bo, theirs.url())).empty());
    EXPECT_FALSE(state.pendingJoin()) << "nothing left for a later first-start screen";

    // Accepted: moved, registered there, and asked.
    f.delegate->openLink(link);
    box = messageBox("joinQuestion");
    ASSERT_TRUE(box);
    click(buttonTitled(box, "Join"));
    f.finishRefresh();
    // The link yields the address with "/api" appended, unlike the bare url() the test set at the
    // start.
    EXPECT_EQ(state.backendURL(), theirs.url() + "/api");
    const auto asked = await(f.client.fetchFriends(bo, theirs.url()));
    // Exactly one, which also shows that the cancelled round left no request behind.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].handle, "ana");

    // Once friends, the same link says so and sends nothing.
    await(f.client.respondToRequest(bo, asked[0].id, FriendRequestStatus::accepted, theirs.url()));
    // bo accepted on the server, which the app does not know yet. Run as a job of the state so
    // that finishRefresh waits for it; the friend list is current after that.
    state.startJob([&state] { return state.registerAndRefresh(); });
    f.finishRefresh();
    ASSERT_EQ(state.acceptedFriends().size(), 1u);
    f.delegate->openLink(link);
    box = messageBox("joinQuestion");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "You and @bo are already friends.");
    EXPECT_EQ(buttonTitled(box, "Send Request"), nullptr);
    click(buttonTitled(box, "OK"));
    f.finishRefresh();
    EXPECT_EQ(state.syncStatus(), "Synced") << "no request was sent";

    // A bad link says why and changes nothing.
    for (const QString& bad :
         {QStringLiteral("https://board.example.org/join/nope"), theirs.url() + "/join/ZZZZ2345"}) {
        // Two kinds of bad link: "nope" is not shaped like a code, while the second is well formed
        // but belongs to nobody on that server.
        f.delegate->openLink(bad);
        box = messageBox("badInviteLink");
        ASSERT_TRUE(box) << bad.toStdString();
        EXPECT_EQ(box->text(), "This invite link cannot be used.");
        EXPECT_FALSE(box->informativeText().isEmpty());
        click(buttonTitled(box, "OK"));
        f.finishRefresh();
        EXPECT_EQ(state.backendURL(), theirs.url() + "/api");
        EXPECT_EQ(state.acceptedFriends().size(), 1u);
    }
}

// Requests arrived unannounced at the bottom of the friends card, minutes later.
TEST(Shell, AnIncomingRequestIsAnnouncedOnceAndCountedUntilAnswered) {
    ServerProcess server;
    // Created before the Shell, so the service is on the bus before the app launches and until
    // after it has gone.
    NotificationHost notifications;
    Shell f;
    AppState& ana = f.launchAs("ana", server.url());
    const UserProfile bo = await(f.client.upsertUser(UserProfile::make("bo"), server.url()));
    const UserProfile cy = await(f.client.upsertUser(UserProfile::make("cy"), server.url()));
    await(f.client.sendFriendRequest(cy, ana.profile()->inviteCode, server.url()));
    await(ana.sendFriendRequest(QStringLiteral("cy"))); // asking back: friends
    // Nobody has this handle. It leaves a request that must be neither counted nor listed below.
    await(ana.sendFriendRequest(QStringLiteral("di-nobody")));
    await(f.client.sendFriendRequest(bo, QStringLiteral("ana"), server.url()));
    ASSERT_TRUE(notifications.shown.isEmpty());

    await(ana.registerAndRefresh());
    // The call comes over the bus, so the event loop has to run until it lands; the wait ends as
    // soon as it does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifications.shown.isEmpty(); }, 5000));
    EXPECT_EQ(notifications.shown[0].app, "Burnboard");
    EXPECT_EQ(notifications.shown[0].summary, "Friend request");
    EXPECT_EQ(notifications.shown[0].body, "@bo wants to be friends on Burnboard.");
    // bo's request is still pending, so this refresh fetches it again and has to recognise it as
    // already announced.
    await(ana.registerAndRefresh());
    pump();
    EXPECT_EQ(notifications.shown.size(), 1) << "once per request";

    // Accepted friends stand on the first line with their counts and waiting requests on the
    // second. The count is 1, for bo: cy is a friend by now and the request to di-nobody is left
    // out.
    EXPECT_EQ(f.delegate->statusItem()->toolTip(), "ana 0   cy 0\n1 friend request");
    auto* dashboard = f.delegate->mainWindow()->findChild<DashboardView*>();
    ASSERT_NE(dashboard, nullptr);
    EXPECT_TRUE(dashboard->requestsButton()->isVisible());
    EXPECT_EQ(dashboard->requestsButton()->text(), "1 request");
    const auto rows = dashboard->friendsCard()->requestRows();
    ASSERT_EQ(rows.size(), 1u) << "a request nobody could receive is not listed";
    EXPECT_EQ(rows[0]->person().handle, "bo");

    f.delegate->mainWindow()->hide();
    // The first notification recorded has id 1.
    notifications.click(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.delegate->mainWindow()->isVisible(); }, 5000))
        << "a click opens the window";

    await(ana.respondToRequest(ana.pendingFriends().at(0), FriendRequestStatus::accepted));
    pump();
    EXPECT_FALSE(dashboard->requestsButton()->isVisible());
    EXPECT_FALSE(f.delegate->statusItem()->toolTip().contains("request"));
}

// While the popup or the window is open, friends' figures are fetched every 30 s, and at once
// when one opens; with both closed, only the five-minute refresh.
TEST(Shell, FriendsFiguresAreFollowedWhileAWindowIsOpen) {
    ServerProcess server;
    Shell f;
    AppState& ana = f.launchAs("ana", server.url());
    const UserProfile bo = await(f.client.upsertUser(UserProfile::make("bo"), server.url()));
    await(f.client.sendFriendRequest(bo, ana.profile()->inviteCode, server.url()));
    // Asking someone who has already asked makes the two friends, with no separate answer needed.
    await(ana.sendFriendRequest(QStringLiteral("bo")));
    f.finishRefresh();
    EXPECT_TRUE(f.delegate->isWatchingBoards()) << "the window is open at launch";

    f.delegate->mainWindow()->hide();
    pump();
    EXPECT_FALSE(f.delegate->isWatchingBoards());
    // Uploaded while nothing is being watched, so the figure can reach the tray only through a
    // fetch made after the popup opens. The entry starts at local midnight, as today's total.
    await(f.client.uploadAggregates(
        bo, {{CodingApp::claudeCode, Timeframe::today, QDateTime(QDate::currentDate(), QTime(0, 0)), 42000}},
        server.url()));
    f.delegate->togglePopover();
    pump();
    EXPECT_TRUE(f.delegate->isWatchingBoards());
    // 42000 is shown as 42.0K. The limit of 10 s is shorter than the 30 s between fetches, so it
    // is met only if opening the popup fetches at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.delegate->statusItem()->toolTip().contains("bo 42.0K"); }, 10'000))
        << qPrintable(f.delegate->statusItem()->toolTip());
    f.delegate->togglePopover();
    pump();
    EXPECT_FALSE(f.delegate->isWatchingBoards());
}

// "Host a board" from the friends card, as a newcomer with no server would: the board runs
// here, the profile registers there, the settings stop it and the app counts alone again.
TEST(Shell, HostingABoardFromTheFriendsCardAndStoppingIt) {
    Shell f;
    f.launch();
    AppState& state = f.delegate->state();
    // launch() has put a local address in place; it is cleared before the profile is created, so
    // the profile starts out registered nowhere.
    state.setBackendURL(QString());
    state.setDemoMode(false);
    state.createProfile("host");
    f.finishRefresh();
    // A failed ASSERT returns from the test at once, so stopping the board is left to a
    // destructor. Declared after the Shell, it runs while the app is still there. After a full run
    // it stops a board that has already been stopped.
    struct Stopped {
        ~Stopped() { BoardHost().stop(); } // whatever happens above
    } stopped;
    FriendsCard* card = f.delegate->mainWindow()->findChild<FriendsCard*>();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->hostButton()->isVisible());
    card->hostButton()->click();
    QMessageBox* ask = messageBox("hostBoard", 5'000);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->defaultButton(), ask->button(QMessageBox::Cancel)) << "nothing starts on Enter";
    buttonTitled(ask, "Host")->click();
    // Given more time than the other boxes: the board must start and the profile register before
    // this one appears.
    QMessageBox* up = messageBox("boardHosted", 20'000);
    ASSERT_NE(up, nullptr) << state.syncStatus().toStdString();
    // A fresh BoardHost sees the board the app started, so what is running is not kept in the
    // object. The cleanup above depends on that too.
    const auto hosted = BoardHost().hosted();
    ASSERT_TRUE(hosted);
    EXPECT_EQ(state.backendURL(), hosted->url);
    EXPECT_EQ(up->text(), QStringLiteral("Your board is up at %1.").arg(hosted->url));
    EXPECT_TRUE(up->informativeText().contains(JoinLink::inviteURL(hosted->url, state.profile()->inviteCode)));
    up->accept();
    f.finishRefresh();
    EXPECT_EQ(state.syncStatus(), "Synced");
    EXPECT_FALSE(card->noServer()->isVisible()) << "the invite link shows";

    SettingsView settings(state);
    // This view is built on the same state but never shown, so isVisible() would be false whatever
    // it holds. isVisibleTo() asks whether the row would appear if the view were.
    ASSERT_TRUE(settings.hostedBoard()->isVisibleTo(&settings));
    settings.stopHostingButton()->click();
    QMessageBox* stop = messageBox("stopHosting", 5'000);
    ASSERT_NE(stop, nullptr);
    buttonTitled(stop, "Stop Hosting")->click();
    f.finishRefresh();
    EXPECT_FALSE(BoardHost().hosted());
    // Stopping also takes the address away from the state, so later refreshes do not go to a board
    // that no longer runs.
    EXPECT_EQ(state.backendURL(), "");
    EXPECT_EQ(state.syncStatus(), "Local only");
}

#include "ShellTest.moc"
