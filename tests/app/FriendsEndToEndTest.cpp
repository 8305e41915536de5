// What a friend sees, through the real program: its tray label read by a panel on the test's
// session bus, the real server on loopback, a temporary home.
#include "model/AppData.h"
#include "storage/LocalStore.h"
#include "support/AppProcess.h"
#include "support/PanelHost.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <signal.h>

using namespace burnboard;
using namespace burnboard::test;

namespace {

QJsonValue post(httplib::Client& http, const char* path, const QJsonObject& body) {
    const auto res =
        http.Post(path, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    EXPECT_TRUE(res && res->status == 200) << path;
    return res ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object().value("id") : QJsonValue();
}

QString label(PanelHost& panel) { return panel.property(QStringLiteral("XAyatanaLabel")).toString(); }

} // namespace

// The tray read "alice 31.0K bob 0" while the server was down, during every refresh of the
// logs, and after a restart without the server.
TEST(FriendsEndToEnd, AFriendsFigureStaysInTheTrayWhileTheServerIsAway) {
    int argc = 1;
    char name[] = "friends_e2e";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    ServerProcess server;
    httplib::Client http("127.0.0.1", server.port());
    const UserProfile alice = UserProfile::make(QStringLiteral("alice"));
    const QString aliceId = alice.id.toString(QUuid::WithoutBraces).toUpper();
    const QString bobId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    post(http, "/users", {{"userId", aliceId}, {"handle", "alice"}, {"inviteCode", alice.inviteCode}});
    post(http, "/users", {{"userId", bobId}, {"handle", "bob"}, {"inviteCode", "BBBBBBBB"}});
    const auto request = http.Post(
        "/friends/request",
        QJsonDocument(QJsonObject{{"fromUserId", bobId}, {"handleOrInviteCode", "alice"}}).toJson().toStdString(),
        "application/json");
    ASSERT_TRUE(request && request->status == 200);
    const auto list = http.Get(("/friends/" + aliceId).toStdString());
    ASSERT_TRUE(list && list->status == 200);
    const QString bobAlias =
        QJsonDocument::fromJson(QByteArray::fromStdString(list->body)).array().at(0)["id"].toString();
    post(http, "/friends/respond", {{"userId", aliceId}, {"friendId", bobAlias}, {"status", "accepted"}});
    const QString midnight = QDateTime(QDate::currentDate(), QTime(0, 0)).toUTC().toString(Qt::ISODate);
    post(http, "/usage",
         {{"userId", bobId},
          {"handle", "bob"},
          {"aggregates",
           QJsonArray{QJsonObject{
               {"app", "Claude Code"}, {"timeframe", "Today"}, {"periodStart", midnight}, {"tokens", 42000}}}}});

    TempDir home;
    AppData data = AppData::empty();
    data.demoMode = false;
    data.backendURL = server.url();
    data.profile = alice;
    LocalStore(home.filePath(".local/share/Burnboard"), [](const QString&) {}).save(data);
    const QString log = home.write(".claude/projects/app/session.jsonl", {}); // a session that has begun

    PanelHost panel;
    {
        AppProcess burnboard(home.path());
        ASSERT_TRUE(burnboard.started());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.items.isEmpty(); }, 30'000)) << "the item registered";
        panel.bus.connect(panel.items[0], QStringLiteral("/StatusNotifierItem"),
                          QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("XAyatanaNewLabel"), &panel,
                          SLOT(newLabel(QString, QString)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return label(panel).contains("bob 42.0K"); }, 30'000))
            << qPrintable(label(panel));

        server.kill();
        const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(QStringLiteral(R"({"type":"assistant","timestamp":"%1","requestId":"req_1","message":{"id":"msg_1",)"
                                  R"("model":"m","usage":{"input_tokens":1000,"output_tokens":500}}})"
                                  "\n")
                       .arg(stamp)
                       .toUtf8());
        file.close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return label(panel).contains("alice 1.5K"); }, 30'000))
            << "the log refresh, with the server stopped: " << qPrintable(label(panel));
        EXPECT_TRUE(label(panel).contains("bob 42.0K")) << qPrintable(label(panel));
        for (const QString& shown : panel.labels)
            EXPECT_FALSE(shown.contains("bob 0")) << qPrintable(shown);
        ::kill(burnboard.pid(), SIGTERM);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return ::waitpid(burnboard.pid(), nullptr, WNOHANG) == burnboard.pid(); }, 30'000));
    }
    panel.items.clear();
    AppProcess again(home.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.items.isEmpty(); }, 30'000)) << "registered again";
    ASSERT_TRUE(QTest::qWaitFor([&] { return label(panel).contains("alice 1.5K"); }, 30'000))
        << qPrintable(label(panel));
    EXPECT_TRUE(label(panel).contains("bob 42.0K"))
        << "after a restart without the server: " << qPrintable(label(panel));
}
