// The tray item as a panel sees it: a small watcher and host on the test's private session
// bus registers the item, reads it, clicks it and uses its menu.
#include "app/AppDelegate.h"
#include "desktop/StatusNotifierItem.h"
#include "support/PanelHost.h"
#include "ui/PopupWindow.h"
#include "ui/TrayItem.h"
#include "ui/TrayTitle.h"
#include "ui/UiFixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QProcess>
#include <QSignalSpy>

using namespace burnboard;
using namespace burnboard::test;

namespace {

// Drives the tray item over D-Bus with a PanelHost playing the panel, which collects the services
// that register in `items`. Tests on Tray run the delegate in this process, while the others start
// the built executable as a child and judge it by its menu, its exit code and the bus. In Tray the
// panel exists before launch(), and launch() moves the fixture's state into the delegate, so later
// code reaches it through delegate->state(). Messages arrive through the event loop, so results
// that come late are awaited with qWaitFor and a deadline.
struct Tray : UiFixture {
    std::unique_ptr<PanelHost> panel = std::make_unique<PanelHost>();
    // Declared after the panel, so it is destroyed first and the item goes away while its host
    // still exists.
    std::unique_ptr<AppDelegate> delegate;
    void launch() {
        start();
        // Set and settled before the move below, while the state still belongs to the fixture.
        state->setDemoMode(false);
        settle();
        delegate = std::make_unique<AppDelegate>(std::move(state));
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->items.isEmpty(); }, 10'000)) << "the item registered";
    }
    // The delegate is null when launch() was not run or stopped early. Otherwise the state lives
    // there now, so it is settled through the delegate before the members are destroyed.
    ~Tray() {
        if (delegate)
            test::settle(delegate->state());
    }
};

// Asks for the layout from the root (0) at unlimited depth (-1), where the empty list means every
// property, and returns the labels of the top level in menu order.
QStringList menuLabels(PanelHost& panel) {
    const QDBusMessage reply = panel.call(QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
                                          QStringLiteral("GetLayout"), {0, -1, QStringList()});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    DBusMenuLayoutItem root;
    // Argument 0 of the reply is the layout's revision, argument 1 the root item. Its children
    // come as variants that are still marshalled, so each needs its own extraction in the loop.
    reply.arguments().value(1).value<QDBusArgument>() >> root;
    QStringList labels;
    for (const QVariant& child : root.children) {
        DBusMenuLayoutItem item;
        child.value<QDBusArgument>() >> item;
        labels << item.properties.value(QStringLiteral("label")).toString();
    }
    return labels;
}

} // namespace

TEST(StatusNotifier, APanelReadsTheItemFollowsItsLabelAndClicksIt) {
    Tray f;
    f.launch();
    AppState& state = f.delegate->state();
    PanelHost& panel = *f.panel;
    ASSERT_NE(f.delegate->statusItem()->statusNotifierItem(), nullptr);

    EXPECT_EQ(panel.property("Id").toString(), "burnboard");
    EXPECT_EQ(panel.property("Category").toString(), "ApplicationStatus");
    EXPECT_EQ(panel.property("Title").toString(), "Burnboard");
    EXPECT_EQ(panel.property("Status").toString(), "Active");
    EXPECT_EQ(panel.property("XAyatanaLabel").toString(), "Burnboard") << "no profile yet";
    EXPECT_EQ(panel.property("Menu").value<QDBusObjectPath>().path(), "/MenuBar");

    // Four bytes a pixel, so the 16-pixel icon has to carry 16 * 16 * 4 = 1024 bytes. The sizes
    // are then compared as a list, which pins their order and number too.
    const auto pixmaps = panel.structured<SniIconPixmaps>("IconPixmap");
    std::vector<int> sizes;
    for (const SniIconPixmap& p : pixmaps) {
        EXPECT_EQ(p.width, p.height) << "square";
        EXPECT_EQ(p.bytes.size(), p.width * p.height * 4);
        sizes.push_back(p.width);
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 22, 32, 48}));

    // A profile and counts: the label follows with its signal.
    panel.bus.connect(panel.items.value(0), QStringLiteral("/StatusNotifierItem"),
                      QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("XAyatanaNewLabel"), &panel,
                      SLOT(newLabel(QString, QString)));
    // The signal is connected before the profile is made: D-Bus does not replay signals, so one
    // sent earlier would never reach `labels`.
    state.createProfile("quill");
    const QString expected = TrayTitle::menuBarTitleText(state.currentMenuBarEntries());
    // Pins the computed title to a literal, so that the label and the title function cannot both
    // be wrong in the same way.
    EXPECT_EQ(expected, "quill 0");
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.labels.contains(expected); }, 10'000));
    EXPECT_EQ(panel.property("XAyatanaLabel").toString(), expected);
    const auto toolTip = panel.structured<SniToolTip>("ToolTip");
    EXPECT_EQ(toolTip.title, "Burnboard") << "the lines below it are not said twice";
    EXPECT_EQ(toolTip.description, "quill 0");

    // A click at a point opens the popup next to it; a second closes it.
    PopupWindow* popup = f.delegate->popover();
    panel.call(QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
               QStringLiteral("Activate"), {600, 12});
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 10'000));
    const QRect placed = popup->geometry();
    // Allows 40 pixels around the clicked y of 12, so the top may lie from -28 to 52. The next two
    // checks make the popup span x = 600, or end at most 40 pixels short of it.
    EXPECT_LE(std::abs(placed.top() - 12), 40) << "just below the panel";
    EXPECT_LE(placed.left(), 600);
    EXPECT_GE(placed.right(), 600 - 40) << "beside the point";
    panel.call(QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
               QStringLiteral("Activate"), {600, 12});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->isVisible(); }, 10'000));

    // The menu: its two items; "Open Burnboard" shows the window.
    EXPECT_EQ(menuLabels(panel), (QStringList{"Open Burnboard", "Quit Burnboard"}));
    // The spy is in place before the click is sent, as the signal may arrive while the call is
    // still under way.
    QSignalSpy opened(f.delegate->statusItem(), &TrayItem::openRequested);
    panel.call(QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
               {1, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u});
    // The count is tested first because wait() looks for a new emission and would time out if the
    // signal had already come.
    EXPECT_TRUE(opened.count() == 1 || opened.wait(5'000));
}

TEST(StatusNotifier, AWatcherThatRestartsGetsTheItemAgain) {
    Tray f;
    f.launch();
    // Kept from the first panel, since the second starts with a list of its own and must receive
    // the same service name.
    const QString service = f.panel->items.value(0);
    // Reset on its own line: assigning the new host directly would build it while the old one was
    // still alive, so no restart would be seen.
    f.panel.reset();
    f.panel = std::make_unique<PanelHost>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.panel->items.contains(service); }, 10'000));
}

namespace {

// The environment for the app as a child process. It keeps the inherited variables, among them the
// address of the session bus, but moves HOME to a temporary folder. The XDG variables are removed
// because they would take precedence over HOME and lead back to the user's own folders.
QProcessEnvironment appEnvironment(const TempDir& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.remove("XDG_DATA_HOME");
    env.remove("XDG_CONFIG_HOME");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// A D-Bus variant cannot be empty, so an event without data still has to wrap some value.
QDBusVariant noData() { return QDBusVariant(QString()); }

} // namespace

// xfce4-panel clicks through EventGroup, which QtDBus left unexported (it knew the alias of
// the argument's type by no name), so "Quit Burnboard" did nothing there.
TEST(StatusNotifier, QuitFromThePanelsMenuEndsTheAppWithZero) {
    // Both rows click item 2, "Quit Burnboard". Event takes four separate arguments, EventGroup
    // one array of such events, here with a single entry. The timestamp is written 0u because the
    // signature asks for an unsigned integer and a plain 0 would be sent as a signed one.
    const struct {
        const char* method;
        QVariantList args;
    } cases[] = {
        {"Event", {2, QStringLiteral("clicked"), QVariant::fromValue(noData()), 0u}},
        {"EventGroup", {QVariant::fromValue(DBusMenuEventList{{2, QStringLiteral("clicked"), noData(), 0u}})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // Each case gets a new panel, home and process. On an early return they are destroyed in
        // reverse order, so QProcess ends a running app before its home and its panel go.
        PanelHost panel;
        TempDir home;
        QProcess app;
        app.setProcessEnvironment(appEnvironment(home));
        app.start(BURNBOARD_EXECUTABLE, {});
        ASSERT_TRUE(app.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.items.isEmpty(); }, 20'000)) << "the app's item registered";
        EXPECT_EQ(menuLabels(panel), (QStringList{"Open Burnboard", "Quit Burnboard"}));
        const QDBusMessage reply =
            panel.call(QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"), c.method, c.args);
        // The app must answer the click before it exits, otherwise the caller gets an error in
        // place of a reply.
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
        ASSERT_TRUE(QTest::qWaitFor([&] { return app.state() == QProcess::NotRunning; }, 20'000));
        // Checked besides the exit code, which means nothing after a crash.
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
    }
}

TEST(StatusNotifier, EveryMethodOfTheMenuIsExported) {
    Tray f;
    f.launch();
    // QtDBus lists only the methods it could export, so one whose argument types it cannot marshal
    // is absent from this XML.
    const QDBusMessage reply =
        f.panel->call(QStringLiteral("/MenuBar"), QStringLiteral("org.freedesktop.DBus.Introspectable"),
                      QStringLiteral("Introspect"));
    const QString xml = reply.arguments().value(0).toString();
    // The search text includes the closing quote, so "Event" is not satisfied by "EventGroup".
    for (const char* method :
         {"GetLayout", "GetGroupProperties", "GetProperty", "Event", "EventGroup", "AboutToShow", "AboutToShowGroup"})
        EXPECT_TRUE(xml.contains(QStringLiteral("<method name=\"%1\">").arg(method))) << method;
    const QDBusMessage group = f.panel->call(
        QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetGroupProperties"),
        {QVariant::fromValue(QList<int>{1, 2}), QStringList{QStringLiteral("label")}});
    ASSERT_EQ(group.type(), QDBusMessage::ReplyMessage) << qPrintable(group.errorMessage());
    DBusMenuItemPropertiesList items;
    group.arguments().value(0).value<QDBusArgument>() >> items;
    // An ASSERT, since items[1] below needs two entries. The ids were asked for as 1, 2, so index
    // 1 is item 2.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].properties.value("label").toString(), "Quit Burnboard");
}

// With no panel at launch (a session whose panel starts after the app) the icon never came.
TEST(StatusNotifier, APanelThatStartsAfterTheAppGetsTheItem) {
    TempDir home;
    QProcess app;
    app.setProcessEnvironment(appEnvironment(home));
    app.start(BURNBOARD_EXECUTABLE, {});
    ASSERT_TRUE(app.waitForStarted());
    // The panel starts once the app is on the bus, where it looked for one and found none.
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // Finds the app by its process id among the unique names (":1.5" and the like), which every
    // connection has even if it claims no other name. A name that vanishes between the two calls
    // yields process id 0 and does not match a running app.
    const auto appOnTheBus = [&] {
        for (const QString& name : bus->registeredServiceNames().value())
            if (name.startsWith(':') && bus->servicePid(name).value() == uint(app.processId()))
                return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(appOnTheBus, 20'000));
    PanelHost panel;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.items.isEmpty(); }, 20'000)) << "the item registered late";
    EXPECT_EQ(panel.property("Id").toString(), "burnboard");
    // Quitting through the menu shows that the late item is usable, not merely registered, and
    // ends the child process.
    panel.call(QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
               {2, QStringLiteral("clicked"), QVariant::fromValue(noData()), 0u});
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.state() == QProcess::NotRunning; }, 20'000));
    EXPECT_EQ(app.exitCode(), 0);
}

// Panels redraw on every NewIcon; the tool tip is plain lines, since GTK hosts refuse <br/>.
TEST(StatusNotifier, AnUnchangedIconIsNotSentAgainAndTheToolTipIsPlainLines) {
    Tray f;
    f.launch();
    PanelHost& panel = *f.panel;
    panel.bus.connect(panel.items.value(0), QStringLiteral("/StatusNotifierItem"),
                      QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("NewIcon"), &panel, SLOT(newIcon()));
    // The second name holds markup characters, which must come back in the tool tip exactly as
    // written.
    const std::vector<MenuBarEntry> two{{"quill", std::nullopt, 1200}, {"wren & <b>co</b>", std::nullopt, 5}};
    TrayItem* tray = f.delegate->statusItem();
    tray->setEntries(two);
    // The first change is awaited before the repeats, so that a count above 1 afterwards can only
    // come from a further signal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.newIcons == 1; }, 10'000));
    for (int i = 0; i < 3; ++i)
        tray->setEntries(two);
    const auto toolTip = panel.structured<SniToolTip>("ToolTip"); // a round trip: earlier signals have arrived
    EXPECT_EQ(panel.newIcons, 1);
    EXPECT_EQ(toolTip.description, "quill 1.2K\nwren & <b>co</b> 5");
}

#include "StatusNotifierTest.moc"
