// Starts the real app (on an X display, with a temporary HOME set by the caller), drives it
// through onboarding, the dashboard, friends and the settings, and saves what it shows.
// Usage: burnboard_screenshots OUTPUT_FOLDER BACKEND_URL
#include "app/AppDelegate.h"
#include "app/BurnboardMain.h"
#include "model/Timeframe.h"
#include "state/AppState.h"
#include "sync/SyncClient.h"
#include "ui/BackendField.h"
#include "ui/ComputersSection.h"
#include "ui/ContentView.h"
#include "ui/CursorAPIKeyHelpView.h"
#include "ui/DashboardView.h"
#include "ui/FriendsCard.h"
#include "ui/MainWindow.h"
#include "ui/OnboardingView.h"
#include "ui/SettingsView.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>

#include <cmath>
#include <cstdio>

using namespace burnboard;
using namespace std::chrono_literals;

namespace {

// Both strings are set in main() before the coroutine starts, so the helpers below can read them
// without checking for empty values.
QString outFolder;
QString backendURL;

// A failed write is reported on stderr and the run goes on, so one bad path does not cost the
// remaining pictures. QImage picks the file format from the suffix of the name.
void save(const QImage& image, const QString& name) {
    const QString path = outFolder + QLatin1Char('/') + name;
    if (!image.save(path))
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    else
        std::printf("wrote %s\n", qPrintable(path));
}

// grab() renders the widget itself rather than the screen, so windows lying over it do not matter
// and it also works for a widget that is not shown.
void save(QWidget* widget, const QString& name) { save(widget->grab().toImage(), name); }

// Waits until the app is idle. It sleeps before the first check because work set off by a signal
// or timer may not have been counted yet when the caller gets here. There is no time limit: the
// wait lasts as long as a job, a refresh or a save is running.
QCoro::Task<> settle(AppState& state) {
    do {
        co_await QCoro::sleepFor(100ms);
    } while (state.runningJobs() > 0 || state.isRefreshing() || state.isSaving());
    co_await QCoro::sleepFor(250ms); // let the views repaint
}

void writeLogs() {
    // A little of today's usage for Claude Code and Codex.
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    // On Unix this follows HOME, which is why the caller must point HOME at a temporary folder:
    // the files below would otherwise land in the user's own log folders.
    const QString home = QDir::homePath();
    QDir().mkpath(home + "/.claude/projects/app");
    QFile claude(home + "/.claude/projects/app/session.jsonl");
    // WriteOnly truncates, so a second call replaces the line with one stamped with the new time
    // instead of adding to the count.
    claude.open(QIODevice::WriteOnly);
    claude.write(
        QStringLiteral("{\"timestamp\":\"%1\",\"message\":{\"usage\":{\"input_tokens\":182400,\"output_tokens\":"
                       "61230}}}\n")
            .arg(now)
            .toUtf8());
    // The date in the folder name is fixed, while the event inside carries the current time.
    QDir().mkpath(home + "/.codex/sessions/2026/12/15");
    QFile codex(home + "/.codex/sessions/2026/12/15/rollout-a.jsonl");
    codex.open(QIODevice::WriteOnly);
    codex.write(QStringLiteral("{\"timestamp\":\"%1\",\"payload\":{\"info\":{\"last_token_usage\":{\"total_tokens\":"
                               "48210}}}}\n")
                    .arg(now)
                    .toUtf8());
}

// Gives the same count for each timeframe, as if all usage had happened today; only the start date
// differs. todayUsage(310'500, 92'000) therefore adds up to 402,500 tokens in whichever timeframe
// is shown.
std::vector<TokenAggregate> todayUsage(qint64 claude, qint64 codex) {
    std::vector<TokenAggregate> aggregates;
    for (Timeframe timeframe : allTimeframes) {
        const QDateTime start = startDate(timeframe, QDateTime::currentDateTimeUtc(), Calendar::current());
        aggregates.push_back({CodingApp::claudeCode, timeframe, start, claude});
        aggregates.push_back({CodingApp::codex, timeframe, start, codex});
        // Cursor is sent as an explicit zero, so each timeframe has an entry for all three apps.
        aggregates.push_back({CodingApp::cursor, timeframe, start, 0});
    }
    return aggregates;
}

// setColor() without a group sets the active, inactive and disabled colours together. The disabled
// overrides at the end must stay after these calls, or they would be overwritten with the normal
// colours.
QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(30, 30, 32));
    p.setColor(QPalette::WindowText, QColor(236, 236, 238));
    p.setColor(QPalette::Base, QColor(44, 44, 46));
    p.setColor(QPalette::AlternateBase, QColor(54, 54, 56));
    p.setColor(QPalette::Text, QColor(236, 236, 238));
    p.setColor(QPalette::Button, QColor(58, 58, 60));
    p.setColor(QPalette::ButtonText, QColor(236, 236, 238));
    p.setColor(QPalette::Highlight, QColor(10, 132, 255));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(140, 140, 145));
    p.setColor(QPalette::Mid, QColor(90, 90, 94));
    p.setColor(QPalette::Link, QColor(64, 156, 255));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(120, 120, 125));
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(48, 48, 50));
    return p;
}

// qt6ct's "darker" colour scheme: its active colours in the order of the palette's roles.
QPalette darkerPalette() {
    // The position in the list is the number of the QPalette role: entry 10 (#222020) is Window
    // and entry 12 (#12608a) is Highlight. Entry 17 falls on NoRole and is there to keep the later
    // ones in place, so none may be removed. The last entry has eight digits, alpha first: white
    // at about half opacity.
    const QStringList colors =
        QStringLiteral(
            "#ffffff,#424245,#979797,#5e5c5b,#302f2e,#4a4947,#ffffff,#ffffff,#ffffff,#3d3d3d,#222020,#e7e4e0,#12608a,"
            "#f9f9f9,#0986d3,#a70b06,#5c5b5a,#ffffff,#3f3f36,#ffffff,#80ffffff")
            .split(',');
    QPalette p;
    // Each colour goes to all groups, so disabled text looks the same as active text in this
    // palette.
    for (int role = 0; role < colors.size(); ++role)
        p.setColor(QPalette::All, QPalette::ColorRole(role), QColor(colors[role]));
    return p;
}

QFont largerFont(QFont font) {
    // QFontInfo gives the size in pixels even when the font was set in points, where
    // QFont::pixelSize() would return -1. A 13 pixel font becomes 16.25, rounded to 16; a 15 pixel
    // one becomes 18.75, rounded to 19.
    font.setPixelSize(int(std::lround(QFontInfo(font).pixelSize() * 1.25)));
    return font;
}

// A fresh dashboard in the application's current palette and font: dashboard-NAME.png, and
// settings-NAME.png when asked.
QCoro::Task<> shootAppearance(AppState& state, QString name, bool withSettings) {
    // A second view on the same state, destroyed when the coroutine ends, so each appearance
    // starts from a newly built one. The name is taken by value because it must survive the
    // awaits; the state is a reference and has to outlive them.
    ContentView view(state);
    view.setPalette(QApplication::palette());
    view.show();
    co_await QCoro::sleepFor(400ms);
    save(&view, QStringLiteral("dashboard-%1.png").arg(name));
    // The cast gives null when the view shows another screen, such as onboarding; then the picture
    // already saved is the only one.
    auto* dashboard = qobject_cast<DashboardView*>(view.screen());
    if (!withSettings || !dashboard)
        co_return;
    dashboard->showSettings();
    co_await settle(state);
    co_await QCoro::sleepFor(200ms);
    save(dashboard->settings(), QStringLiteral("settings-%1.png").arg(name));
    // Closes the settings before the view that opened them is destroyed.
    dashboard->settings()->accept();
}

// Runs the whole tour in one fixed order, each step building on the state left by the last: the
// onboarding pictures need a state without a profile, the friends need the profile, and the server
// is taken away at the end because the earlier pictures depend on it.
QCoro::Task<> shoot(AppDelegate& delegate) {
    AppState& state = delegate.state();
    MainWindow* window = delegate.mainWindow();
    // Claude Code and Codex have logs here: the first start marks them found.
    writeLogs();
    co_await state.detectAdapters();
    co_await QCoro::sleepFor(500ms);
    save(window, QStringLiteral("onboarding.png"));
    {
        // Set before the view is built, so its widgets are created with the dark colours already
        // in force. The palette applies to the whole application, main window included, so it is
        // put back before that window is photographed again.
        QApplication::setPalette(darkPalette());
        ContentView dark(state);
        // The same size as the main window, so this picture can be compared with the light one.
        dark.resize(window->size());
        dark.setPalette(QApplication::palette());
        dark.show();
        co_await QCoro::sleepFor(300ms);
        save(&dark, QStringLiteral("onboarding-dark.png"));
        // Goes back to the style's own palette, not to a saved copy of the one in use at the
        // start.
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
    {
        // A desktop font a quarter larger: the form scrolls instead of hiding its end.
        const QFont normal = QApplication::font();
        QApplication::setFont(largerFont(normal));
        ContentView large(state);
        large.resize(window->size());
        large.show();
        co_await QCoro::sleepFor(300ms);
        save(&large, QStringLiteral("onboarding-large.png"));
        QApplication::setFont(normal);
    }

    // The host of a board chooses their server on the first start.
    {
        // This finds the view only while the window is still on the onboarding screen, so the
        // block has to come before createProfile().
        auto* first = window->findChild<OnboardingView*>();
        first->otherServerToggle()->setChecked(true);
        first->otherServerField()->field()->setText(QStringLiteral("http://192.168.1.20:8787"));
        co_await QCoro::sleepFor(200ms);
        save(window, QStringLiteral("onboarding-server.png"));
        // The form is put back as it was, so the sample server does not show up in the next
        // pictures or get used for the profile.
        first->otherServerField()->field()->setText(state.backendURL());
        first->otherServerToggle()->setChecked(false);
        // A second computer brings the profile over with the code the first one shows.
        first->haveProfileToggle()->setChecked(true);
        first->transferCodeField()->setText(QStringLiteral("K7QM-V3XD"));
        co_await QCoro::sleepFor(200ms);
        save(window, QStringLiteral("onboarding-have-profile.png"));
        first->transferCodeField()->clear();
        first->haveProfileToggle()->setChecked(false);
    }

    // A friend's invite link pasted on the first start.
    QNetworkAccessManager network;
    // Plays everyone else: the inviter, the friends, the strangers and later the second computer.
    // It keeps a pointer to the network manager, which is declared first and so destroyed last.
    SyncClient client(&network);
    // The inviter must exist on the server before the link is made, and the code is taken from the
    // profile the server returns.
    const UserProfile inviter = co_await client.upsertUser(UserProfile::make(QStringLiteral("ashby")), backendURL);
    auto* onboarding = window->findChild<OnboardingView*>();
    onboarding->inviteLinkField()->setText(JoinLink::inviteURL(backendURL, inviter.inviteCode));
    co_await settle(state);
    co_await QCoro::sleepFor(200ms);
    save(window, QStringLiteral("onboarding-join.png"));
    // A misspelt host: said in words, and Start Tracking waits for the user's consent.
    onboarding->inviteLinkField()->setText(QStringLiteral("https://burnboard.nonexistent.invalid/join/") +
                                           inviter.inviteCode);
    // Names under .invalid never resolve, so this waits for the failure to be shown: at most 100
    // turns of 200 ms, about 20 seconds, after which the picture is taken anyway. It looks for
    // words of the label, so rewording that message means changing this text too.
    for (int i = 0; i < 100 && !onboarding->joinLabel()->text().contains(QLatin1String("did not answer")); ++i)
        co_await QCoro::sleepFor(200ms);
    co_await QCoro::sleepFor(200ms);
    save(window, QStringLiteral("onboarding-unanswered.png"));
    onboarding->inviteLinkField()->clear();

    writeLogs();
    // The server is set before the profile is created, so the new profile belongs to the server
    // given on the command line.
    state.setBackendURL(backendURL);
    state.createProfile(QStringLiteral("quill"));
    state.setDemoMode(true);
    co_await state.refreshAll();
    co_await settle(state);
    save(window, QStringLiteral("main-window.png"));
    auto* dashboard = qobject_cast<DashboardView*>(window->content()->screen());
    state.setTimeframe(Timeframe::month);
    co_await settle(state);
    save(window, QStringLiteral("dashboard-month.png"));
    // Back to today, the timeframe the later pictures are taken in.
    state.setTimeframe(Timeframe::today);
    co_await settle(state);

    // Friends on the same server: two accepted, one asking, one asked.
    std::map<QString, UserProfile> people;
    // The returned profiles are kept by handle because the uploads and requests below are made in
    // their names.
    for (const char* handle : {"wren", "sol", "mira", "juniper"})
        people[handle] = co_await client.upsertUser(UserProfile::make(handle), backendURL);
    co_await client.uploadAggregates(people["wren"], todayUsage(310'500, 92'000), backendURL);
    co_await client.uploadAggregates(people["sol"], todayUsage(54'000, 21'300), backendURL);
    // Juniper is left out here: she is the one the user asks further down.
    for (const char* handle : {"wren", "sol", "mira"})
        co_await client.sendFriendRequest(people[handle], state.profile()->inviteCode, backendURL);
    // Fetches the three requests just sent; until then pendingFriends() has no way of knowing
    // them.
    co_await state.registerAndRefresh();
    // Mira is passed over on purpose, so one request stays open for the picture.
    for (const Friend& person : state.pendingFriends())
        if (person.handle == QLatin1String("wren") || person.handle == QLatin1String("sol"))
            co_await state.respondToRequest(person, FriendRequestStatus::accepted);
    co_await state.sendFriendRequest(QStringLiteral("juniper"));
    co_await settle(state);
    dashboard = qobject_cast<DashboardView*>(window->content()->screen());
    // The maximum is read after settle(), once the new rows have been laid out and the page has
    // its full height.
    dashboard->scrollArea()->verticalScrollBar()->setValue(dashboard->scrollArea()->verticalScrollBar()->maximum());
    co_await QCoro::sleepFor(200ms);
    save(dashboard->friendsCard(), QStringLiteral("friends-card.png"));
    // A flood of requests from strangers: one press declines them all.
    for (const char* handle : {"x7k2", "qq_99", "zzt-4"}) {
        // With Mira's request still open, these three make four waiting at once.
        const UserProfile stranger = co_await client.upsertUser(UserProfile::make(handle), backendURL);
        co_await client.sendFriendRequest(stranger, state.profile()->inviteCode, backendURL);
    }
    co_await state.registerAndRefresh();
    co_await settle(state);
    dashboard->scrollArea()->verticalScrollBar()->setValue(dashboard->scrollArea()->verticalScrollBar()->maximum());
    co_await QCoro::sleepFor(200ms);
    save(dashboard->friendsCard(), QStringLiteral("friends-card-many-requests.png"));
    co_await state.declineAllRequests();
    co_await settle(state);
    dashboard->scrollArea()->verticalScrollBar()->setValue(0);

    // This computer and another of the profile's have sent their totals.
    co_await client.uploadAggregates(*state.profile(), todayUsage(1'200, 300), backendURL, state.thisComputer());
    // A new random id makes this a different computer from the one above, so its 57,100 tokens
    // stand beside this computer's 1,500 instead of replacing them.
    co_await client.uploadAggregates(*state.profile(), todayUsage(48'000, 9'100), backendURL,
                                     ThisComputer{QUuid::createUuid(), QStringLiteral("studio-desktop")});
    dashboard->showSettings();
    co_await settle(state);
    save(dashboard->settings(), QStringLiteral("settings.png"));
    {
        ComputersSection* computers = dashboard->settings()->computersSection();
        // Clicks the real button, so the picture shows what a user would get; settle() then waits
        // for whatever work it started.
        computers->addButton()->click();
        co_await settle(state);
        if (auto* scroll = dashboard->settings()->findChild<QScrollArea*>())
            scroll->ensureWidgetVisible(computers, 0, 0);
        co_await QCoro::sleepFor(200ms);
        save(dashboard->settings(), QStringLiteral("settings-computers.png"));
        if (auto* scroll = dashboard->settings()->findChild<QScrollArea*>())
            scroll->verticalScrollBar()->setValue(0);
    }
    // The help is grabbed straight from its row, without being opened on screen first.
    save(dashboard->settings()->sourceRow(CodingApp::cursor)->help(), QStringLiteral("cursor-help.png"));
    if (auto* scroll = dashboard->settings()->findChild<QScrollArea*>()) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        co_await QCoro::sleepFor(200ms);
        save(dashboard->settings(), QStringLiteral("settings-bottom.png"));
    }
    dashboard->settings()->accept();

    // Real counts of the user and the two accepted friends.
    state.setDemoMode(false);
    // Lets work set off by leaving demo mode finish before the full refresh starts.
    co_await settle(state);
    co_await state.refreshAll();
    co_await settle(state);
    save(window, QStringLiteral("dashboard-friends.png"));

    // The same screens in a dark appearance, in qt6ct's "darker" scheme (whose highlight is
    // dark too), and light again at a quarter larger font.
    QApplication::setPalette(darkPalette());
    co_await shootAppearance(state, QStringLiteral("dark"), true);
    QApplication::setPalette(darkerPalette());
    co_await shootAppearance(state, QStringLiteral("darker"), false);
    QApplication::setPalette(QApplication::style()->standardPalette());
    const QFont normalFont = QApplication::font();
    QApplication::setFont(largerFont(normalFont));
    co_await shootAppearance(state, QStringLiteral("large"), true);
    QApplication::setFont(normalFont);

    // No server chosen: the card says what friends need and the two ways there, light and dark.
    for (const bool dark : {false, true}) {
        state.setBackendURL(QString());
        co_await settle(state);
        // The first pass is light and the second dark. The palette is chosen before the view is
        // built, as with the other appearances.
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
        ContentView view(state);
        view.setPalette(QApplication::palette());
        view.show();
        co_await QCoro::sleepFor(300ms);
        if (auto* board = qobject_cast<DashboardView*>(view.screen())) {
            board->scrollArea()->verticalScrollBar()->setValue(board->scrollArea()->verticalScrollBar()->maximum());
            co_await QCoro::sleepFor(200ms);
            save(board->friendsCard(), dark ? QStringLiteral("friends-card-no-server-dark.png")
                                            : QStringLiteral("friends-card-no-server.png"));
        }
    }
    // The last pass leaves the dark palette set, and the next picture is a light one.
    QApplication::setPalette(QApplication::style()->standardPalette());

    // A public plain-http server cannot carry invite links; the card says why in words.
    {
        state.setBackendURL(QStringLiteral("http://board.example.org/api"));
        co_await settle(state);
        ContentView view(state);
        view.show();
        co_await QCoro::sleepFor(300ms);
        if (auto* board = qobject_cast<DashboardView*>(view.screen())) {
            board->scrollArea()->verticalScrollBar()->setValue(board->scrollArea()->verticalScrollBar()->maximum());
            co_await QCoro::sleepFor(200ms);
            save(board->friendsCard(), QStringLiteral("friends-card-no-link.png"));
        }
    }
    // Ends the event loop that main() is waiting in. Each step above was awaited, so no picture is
    // still outstanding. A picture that could not be written shows up on stderr, not in this call.
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: burnboard_screenshots OUTPUT_FOLDER BACKEND_URL\n");
        return 2;
    }
    outFolder = QString::fromLocal8Bit(argv[1]);
    backendURL = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(outFolder);
    // The app is told of the program name alone, so it does not take the output folder or the URL
    // for arguments of its own. Qt keeps a reference to the count, so the variable must live as
    // long as the application does.
    int appArgc = 1;
    // A QCoro task starts at once and keeps running when the returned object is dropped, so the
    // callback returns at the first wait and the event loop carries the tour on. The delegate is
    // held by reference and has to outlive it.
    return BurnboardMain::main(appArgc, argv, [](AppDelegate& delegate) { shoot(delegate); });
}
