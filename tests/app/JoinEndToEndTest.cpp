// The whole program as a user meets it: its own main(), an offscreen display, a temporary
// home, the real server on loopback, and a second launch of the real executable.
#include "app/AppDelegate.h"
#include "app/BurnboardMain.h"
#include "model/AppData.h"
#include "state/AppState.h"
#include "storage/LocalStore.h"
#include "support/AppProcess.h"
#include "support/KeptComputerKey.h"
#include "support/MessageBoxes.h"
#include "ui/BackendField.h"
#include "ui/FriendsCard.h"
#include "ui/MainWindow.h"
#include "ui/OnboardingView.h"
#include "ui/ViewJob.h"

#include <httplib.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace burnboard;

namespace {

int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The server, started before the app exists: the app's first launch already names it.
struct Server {
    QTemporaryDir dir;
    int port = freePort();
    pid_t pid = 0;
    QString logPath = dir.filePath("server.log");
    Server() {
        const std::string listen = "127.0.0.1:" + std::to_string(port);
        const std::string db = dir.filePath("leaderboard.sqlite3").toStdString();
        const char* argv[] = {BURNBOARD_SERVER, "--listen", listen.c_str(), "--db", db.c_str(), nullptr};
        const QByteArray log = QFile::encodeName(logPath);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn(&pid, BURNBOARD_SERVER, &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        httplib::Client http("127.0.0.1", port);
        for (int i = 0; i < 200 && !http.Get("/healthz"); ++i)
            usleep(25'000);
    }
    ~Server() {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
    // Registers a user the way the app does; returns the id.
    std::string add(const char* handle, const char* code) const {
        const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
        httplib::Client http("127.0.0.1", port);
        const auto res = http.Post(
            "/users", R"({"userId":")" + id + R"(","handle":")" + handle + R"(","inviteCode":")" + code + "\"}",
            "application/json");
        EXPECT_TRUE(res && res->status == 200);
        return id;
    }
    // Handles of the users who asked `id` to be friends and wait for an answer.
    QStringList askedBy(const std::string& id) const {
        httplib::Client http("127.0.0.1", port);
        const auto res = http.Get("/friends/" + id);
        QStringList handles;
        if (!res || res->status != 200)
            return handles;
        for (const QJsonValue& f : QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).array())
            if (f["direction"] == "inbound" && f["status"] == "pending")
                handles << f["handle"].toString();
        return handles;
    }
};

// The program's own main() in a temporary home of its own, offscreen, with nothing of the
// test's assistant settings.
struct FreshHome {
    QTemporaryDir dir;
    FreshHome() {
        qputenv("HOME", dir.path().toUtf8());
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "CLAUDE_CONFIG_DIR", "CODEX_HOME"})
            qunsetenv(name);
        qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
};

// Quits once the app's own loop runs, however a test ends (its waits run nested loops, which
// a quit now would only end early).
struct QuitAfter {
    ~QuitAfter() { QTimer::singleShot(0, qApp, &QCoreApplication::quit); }
};

// The program's own main() with `args`; `body` runs once its loop does, and it must end with 0.
void runMain(std::vector<std::string> args, const std::function<void(AppDelegate&)>& body) {
    std::string program = "burnboard";
    std::vector<char*> argv{program.data()};
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    bool ran = false;
    const int status = BurnboardMain::main(int(argv.size()) - 1, argv.data(), [&](AppDelegate& app) {
        QuitAfter quitAfter;
        ran = true;
        body(app);
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(status, 0);
}

QMessageBox* messageBox(const QString& name) { return burnboard::test::messageBox(name, 15'000); }

// A second launch of the installed program with `link`; it hands the link over and exits.
void launchAgainWith(const QString& link) {
    QProcess second;
    second.start(BURNBOARD_EXECUTABLE, {link});
    ASSERT_TRUE(second.waitForStarted());
    // The running app answers on this thread's event loop: wait by letting it run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 15'000));
    EXPECT_EQ(second.exitCode(), 0);
}

void clickButton(QMessageBox* box, const QString& title) {
    if (QAbstractButton* button = burnboard::test::buttonTitled(box, title))
        return button->click();
    ADD_FAILURE() << "no button " << title.toStdString();
}

// Everything this process writes to standard error while alive (the app's log included).
struct CapturedErrors {
    QTemporaryDir dir;
    QString path = dir.filePath("app.log");
    int saved = ::dup(2);
    CapturedErrors() {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    QByteArray text() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    ~CapturedErrors() {
        ::dup2(saved, 2);
        ::close(saved);
    }
};

// An id in any of the spellings a log could use.
void expectNoId(const QByteArray& log, const QString& id, const char* whose) {
    const QString bare = QUuid(id).toString(QUuid::WithoutBraces);
    const QString plain = QString(bare).remove('-');
    for (const QString& form : {bare, bare.toUpper(), plain, plain.toUpper()})
        EXPECT_FALSE(log.contains(form.toUtf8())) << whose << " log holds an id: " << form.toStdString();
}

} // namespace

TEST(JoinEndToEnd, AFirstLaunchWithALinkJoinsAndLaterLinksReachTheRunningApp) {
    FreshHome home;
    Server server;
    const std::string bo = server.add("bo", "BBBB2345");
    const std::string cy = server.add("cy", "CCCC2345");

    const std::string link = (server.url() + "/join/BBBB2345").toStdString();
    QString anaId;
    auto errors = std::make_unique<CapturedErrors>();
    runMain({link}, [&](AppDelegate& app) {
        AppState& state = app.state();
        auto* onboarding = app.mainWindow()->findChild<OnboardingView*>();
        ASSERT_NE(onboarding, nullptr);
        const QString joining = QStringLiteral("Joining @bo on 127.0.0.1:%1").arg(server.port);
        ASSERT_TRUE(QTest::qWaitFor([&] { return onboarding->joinLabel()->text() == joining; }, 15'000))
            << onboarding->joinLabel()->text().toStdString();
        QTest::keyClicks(onboarding->handleField(), "ana");
        onboarding->startButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.askedBy(bo) == QStringList{"ana"}; }, 20'000));
        EXPECT_EQ(state.backendURL(), server.url() + "/api");
        anaId = state.profile()->id.toString(QUuid::WithoutBraces);

        // A link passed to a second launch: the running app asks, then sends the request.
        launchAgainWith(server.url() + "/join/CCCC2345");
        QMessageBox* question = messageBox("joinQuestion");
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->text(), "Send @cy a friend request?");
        clickButton(question, "Send Request");
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.askedBy(cy) == QStringList{"ana"}; }, 20'000));

        // A malformed one: a clear message, and nothing changes.
        launchAgainWith("burnboard://join?server=https%3A%2F%2Fevil.example&code=lower");
        QMessageBox* refusal = messageBox("badInviteLink");
        ASSERT_NE(refusal, nullptr);
        EXPECT_EQ(refusal->informativeText(), "The invite code in this link is not valid.");
        refusal->close();
        EXPECT_EQ(state.backendURL(), server.url() + "/api");
        EXPECT_EQ(state.pendingFriends().size(), 2u);
        EXPECT_FALSE(state.pendingJoin());
    });
    const QByteArray appLog = errors->text();
    errors.reset();

    // Ids are credentials: neither the app's log nor the server's holds one.
    QFile serverLogFile(server.logPath);
    ASSERT_TRUE(serverLogFile.open(QIODevice::ReadOnly));
    const QByteArray serverLog = serverLogFile.readAll();
    EXPECT_TRUE(serverLog.contains("listening on")) << "the server's log was captured";
    ASSERT_FALSE(anaId.isEmpty());
    for (const QString& id : {anaId, QString::fromStdString(bo), QString::fromStdString(cy)}) {
        expectNoId(appLog, id, "the app's");
        expectNoId(serverLog, id, "the server's");
    }
}

// The first user had no way to choose their server at first start, and a code read aloud was
// refused where a link was asked for.
TEST(JoinEndToEnd, TheHostChoosesTheServerAtFirstStartAndACodeReadAloudJoins) {
    FreshHome home;
    Server server;
    const std::string bo = server.add("bo", "BBBB2345");
    runMain({}, [&](AppDelegate& app) {
        AppState& state = app.state();
        auto* onboarding = app.mainWindow()->findChild<OnboardingView*>();
        ASSERT_NE(onboarding, nullptr);
        onboarding->otherServerToggle()->click();
        QLineEdit* address = onboarding->otherServerField()->field();
        address->clear();
        QTest::keyClicks(address, server.url());
        QTest::keyClicks(onboarding->inviteLinkField(), " bbbb2345 ");
        const QString joining = QStringLiteral("Joining @bo on 127.0.0.1:%1").arg(server.port);
        ASSERT_TRUE(QTest::qWaitFor([&] { return onboarding->joinLabel()->text() == joining; }, 15'000))
            << onboarding->joinLabel()->text().toStdString();
        QTest::keyClicks(onboarding->handleField(), "host");
        onboarding->startButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.askedBy(bo) == QStringList{"host"}; }, 20'000));
        EXPECT_EQ(state.backendURL(), server.url());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return state.syncStatus() == "Friend request sent" || state.syncStatus() == "Synced"; }, 20'000))
            << state.syncStatus().toStdString();
    });
}

// A link to a dead or misspelt host showed green, and Start Tracking made it the backend.
TEST(JoinEndToEnd, ALinkToAServerThatDoesNotAnswerIsSaidInWordsAndNeedsConsent) {
    FreshHome home;
    const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(freePort());
    const std::string link = (dead + "/join/BBBB2345").toStdString();
    runMain({link}, [&](AppDelegate& app) {
        AppState& state = app.state();
        const QString before = state.backendURL();
        auto* onboarding = app.mainWindow()->findChild<OnboardingView*>();
        ASSERT_NE(onboarding, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return onboarding->joinLabel()->text().contains("did not answer"); }, 20'000))
            << onboarding->joinLabel()->text().toStdString();
        EXPECT_FALSE(onboarding->joinLabel()->text().startsWith("Joining"));
        QTest::keyClicks(onboarding->handleField(), "ana");
        EXPECT_FALSE(onboarding->startButton()->isEnabled()) << "not while the invitation's server is silent";
        EXPECT_FALSE(onboarding->joinAnywaySwitch()->isHidden());
        EXPECT_EQ(state.backendURL(), before);

        onboarding->joinAnywaySwitch()->setChecked(true);
        ASSERT_TRUE(onboarding->startButton()->isEnabled());
        onboarding->startButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return state.profile().has_value(); }, 10'000));
        EXPECT_EQ(state.backendURL(), dead + "/api") << "the user chose it";
    });
}

// The friends card refused a full link and emptied itself on every failure.
TEST(JoinEndToEnd, TheFriendsCardTakesEveryFormOfAnInvitationAndKeepsWhatFailed) {
    FreshHome home;
    Server server;
    const std::string bo = server.add("bo", "BBBB2345");
    const std::string cy = server.add("cy", "CCCC2345");
    const std::string di = server.add("di", "DDDD2345");
    runMain({}, [&](AppDelegate& app) {
        AppState& state = app.state();
        auto* onboarding = app.mainWindow()->findChild<OnboardingView*>();
        ASSERT_NE(onboarding, nullptr);
        onboarding->otherServerToggle()->click();
        onboarding->otherServerField()->field()->setText(server.url());
        QTest::keyClicks(onboarding->handleField(), "ana");
        onboarding->startButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return state.syncStatus() == "Synced"; }, 20'000))
            << state.syncStatus().toStdString();
        FriendsCard* card = nullptr;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return (card = app.mainWindow()->findChild<FriendsCard*>()) != nullptr; }, 5'000));
        EXPECT_TRUE(card->copyLinkButton()->isEnabled()) << "a loopback http server carries invite links";
        EXPECT_TRUE(card->noLinkReason()->isHidden());

        const QString enc = QString::fromUtf8(QUrl::toPercentEncoding(server.url()));
        struct Case {
            QString typed;
            const std::string* to; // who is asked, or nobody
            QString status;
        };
        const QString otherServer = "https://burnboard.other.example/join/CCCC2345";
        const std::vector<Case> cases = {
            {" " + server.url() + "/join/bbbb2345/\n", &bo, ""},
            {otherServer, nullptr,
             "This invitation is for another server, burnboard.other.example: open the link itself to join there."},
            {"burnboard://join?server=" + enc + "&code=CCCC2345", &cy, ""},
            {"zzzz2345", nullptr, ""},
            {"\tdddd2345 ", &di, ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed.toStdString());
            card->input()->clear();
            card->input()->insert(c.typed);
            const QString before = state.syncStatus();
            card->addButton()->click();
            if (c.to) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return server.askedBy(*c.to) == QStringList{"ana"}; }, 15'000));
                ASSERT_TRUE(QTest::qWaitFor([&] { return card->input()->text().isEmpty(); }, 5'000))
                    << "sent: the field empties";
            } else {
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return state.syncStatus() != before && state.syncStatus() != "Synced"; }, 15'000));
                if (!c.status.isEmpty()) {
                    EXPECT_EQ(state.syncStatus(), c.status);
                }
                QTest::qWait(200);
                EXPECT_EQ(card->input()->text(), c.typed) << "a failed attempt keeps what was typed";
            }
        }
        EXPECT_EQ(state.pendingFriends().size(), 3u);
    });
}

namespace {

// `key`: the computer key the request goes with, if any.
QJsonValue call(const Server& server, const std::string& path, const QJsonObject& body = {}, const QString& key = {}) {
    httplib::Client http("127.0.0.1", server.port);
    if (!key.isEmpty())
        http.set_bearer_token_auth(key.toStdString());
    const auto res = body.isEmpty() ? http.Get(path)
                                    : http.Post(path, QJsonDocument(body).toJson().toStdString(), "application/json");
    if (!res || res->status != 200)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(res->body));
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// ana's total on `viewer`'s board of today, or -1 while she is not on it.
qint64 anaOnBoardOf(const Server& server, const std::string& viewer) {
    for (const QJsonValue& row : call(server, "/leaderboard/" + viewer + "?timeframe=Today").toArray())
        if (row["handle"] == "ana")
            return row["totalTokens"].toInteger();
    return -1;
}

QByteArray claudeAnswer(const char* id, int tokens) {
    return R"({"type":"assistant","message":{"id":")" + QByteArray(id) + R"(","usage":{"input_tokens":)" +
           QByteArray::number(tokens) + R"(,"output_tokens":0}},"requestId":"r","timestamp":")" +
           QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + "\"}\n";
}

} // namespace

// Two computers of one profile, each the real program in a home of its own: the laptop runs
// as a process of its own, the desktop is brought over at its first start with a code the
// laptop's profile made. A friend's board shows the sum; removing the laptop drops its share.
TEST(ComputersEndToEnd, TwoComputersOfOneProfileAddUpOnAFriendsBoard) {
    Server server;
    const std::string bo = server.add("bo", "BBBB2345");
    const std::string ana = server.add("ana", "AAAA2345");
    call(server, "/friends/request", {{"fromUserId", QString::fromStdString(bo)}, {"handleOrInviteCode", "ana"}});
    const QString boAlias = call(server, "/friends/" + ana).toArray().at(0)["id"].toString();
    call(server, "/friends/respond",
         {{"userId", QString::fromStdString(ana)}, {"friendId", boAlias}, {"status", "accepted"}});

    // The laptop: ana's profile and 1,000 tokens of today.
    QTemporaryDir laptopHome;
    {
        AppData data = AppData::empty();
        data.demoMode = false;
        data.backendURL = server.url();
        data.profile = UserProfile{QUuid(QString::fromStdString(ana)), "ana", "AAAA2345", std::nullopt,
                                   QDateTime::currentDateTimeUtc()};
        LocalStore(laptopHome.filePath(".local/share/Burnboard"), [](const QString&) {}).save(data);
        QDir().mkpath(laptopHome.filePath(".claude/projects/app"));
        QFile log(laptopHome.filePath(".claude/projects/app/s.jsonl"));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write(claudeAnswer("laptop-1", 1000));
    }
    burnboard::test::AppProcess laptop(laptopHome.path());
    ASSERT_TRUE(laptop.started());
    ASSERT_TRUE(QTest::qWaitFor([&] { return anaOnBoardOf(server, bo) == 1000; }, 30'000)) << anaOnBoardOf(server, bo);
    // What "Add another computer" asks for on the laptop, with the key it took at its start.
    const QString laptopState = laptopHome.filePath(".local/share/Burnboard/state.json");
    QString code;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto key = burnboard::test::keptComputerKey(laptopState, server.url());
            if (key)
                code = call(server, "/devices/code", {{"userId", QString::fromStdString(ana)}}, key->key)["code"]
                           .toString();
            return !code.isEmpty();
        },
        30'000));
    ASSERT_EQ(code.size(), 9);

    // The desktop's first start: 300 tokens of its own.
    FreshHome home;
    QDir().mkpath(home.dir.filePath(".claude/projects/web"));
    {
        QFile log(home.dir.filePath(".claude/projects/web/s.jsonl"));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write(claudeAnswer("desktop-1", 300));
    }
    runMain({}, [&](AppDelegate& app) {
        AppState& state = app.state();
        auto* onboarding = app.mainWindow()->findChild<OnboardingView*>();
        ASSERT_NE(onboarding, nullptr);
        onboarding->otherServerToggle()->click();
        onboarding->otherServerField()->field()->clear();
        QTest::keyClicks(onboarding->otherServerField()->field(), server.url());
        onboarding->haveProfileToggle()->click();
        ASSERT_TRUE(onboarding->transferCodeField()->isVisible());
        // A code that is no code says so and keeps the first start.
        QTest::keyClicks(onboarding->transferCodeField(), "ZZZZ-ZZZZ");
        onboarding->useProfileButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return onboarding->transferProblemLabel()->isVisible(); }, 15'000));
        EXPECT_EQ(onboarding->transferProblemLabel()->text(),
                  "This code is not valid: it may have expired or been used already.");
        EXPECT_FALSE(state.profile());
        onboarding->transferCodeField()->clear();
        QTest::keyClicks(onboarding->transferCodeField(), code.toLower());
        onboarding->useProfileButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return state.profile().has_value(); }, 15'000))
            << state.syncStatus().toStdString();
        EXPECT_EQ(state.profile()->id, QUuid(QString::fromStdString(ana)));
        EXPECT_EQ(state.profile()->handle, "ana");
        EXPECT_EQ(state.profile()->inviteCode, "AAAA2345");
        EXPECT_FALSE(state.demoMode());
        ASSERT_TRUE(QTest::qWaitFor([&] { return anaOnBoardOf(server, bo) == 1300; }, 30'000))
            << anaOnBoardOf(server, bo);
        // The code is spent.
        httplib::Client http("127.0.0.1", server.port);
        const auto again =
            http.Post("/devices/redeem", R"({"code":")" + code.toStdString() + "\"}", "application/json");
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 404);

        // From the desktop, the laptop is removed: its share leaves the board.
        startViewJob<OnboardingView>(state, nullptr, [&state] { return state.refreshComputers(); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return state.computers().size() == 2; }, 15'000));
        QUuid laptopId;
        for (const ProfileComputer& computer : state.computers())
            if (computer.id != state.thisComputer().id)
                laptopId = computer.id;
        ASSERT_FALSE(laptopId.isNull());
        state.startJob([&state, laptopId] { return state.removeComputer(laptopId); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return anaOnBoardOf(server, bo) == 300; }, 15'000))
            << anaOnBoardOf(server, bo);
        EXPECT_TRUE(QTest::qWaitFor([&] { return state.computers().size() == 1; }, 15'000));
    });
}
