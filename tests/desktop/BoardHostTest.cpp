// A board hosted on this computer for friends: the real server, started and stopped as the
// app does it.
#include "desktop/BoardHost.h"
#include "support/Await.h"
#include "support/TempDir.h"
#include "sync/SyncClient.h"

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using namespace burnboard;
using namespace burnboard::test;

// Friends on the network reach a private address of an interface that is up; a VPN's public
// one or a cable unplugged would send them nowhere.
TEST(BoardHost, TheAddressFriendsReachIsAPrivateOneOfAnInterfaceThatIsUp) {
    using I = BoardHost::Interface;
    const QHostAddress lan(QStringLiteral("192.168.1.20")), other(QStringLiteral("10.0.0.7")),
        loop(QStringLiteral("127.0.0.1")), vpn(QStringLiteral("203.0.113.5")), six(QStringLiteral("fd00::5"));
    const struct {
        const char* name;
        std::vector<I> interfaces;
        const char* chosen;
    } cases[] = {
        {"only loopback", {{true, true, loop}}, "127.0.0.1"},
        {"a LAN", {{true, true, loop}, {true, false, lan}}, "192.168.1.20"},
        {"a public address first", {{true, false, vpn}, {true, false, other}}, "10.0.0.7"},
        {"the LAN is down", {{false, false, lan}}, "127.0.0.1"},
        {"IPv6 only", {{true, false, six}}, "127.0.0.1"},
        {"nothing", {}, "127.0.0.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BoardHost::lanAddress(c.interfaces), c.chosen) << c.name;
}

TEST(BoardHost, TheUserServiceQuotesPathsWithSpaces) {
    EXPECT_EQ(BoardHost::unitText("/usr/bin/burnboard-server", "192.168.1.20:8787",
                                  "/home/ana b/.local/share/Burnboard/board/leaderboard.sqlite3",
                                  "http://192.168.1.20:8787"),
              "[Unit]\n"
              "Description=Burnboard board hosted for friends\n"
              "After=network-online.target\n"
              "\n"
              "[Service]\n"
              "ExecStart=\"/usr/bin/burnboard-server\" --listen 192.168.1.20:8787 --db "
              "\"/home/ana b/.local/share/Burnboard/board/leaderboard.sqlite3\" --public-url http://192.168.1.20:8787\n"
              "Restart=on-failure\n"
              "RestartSec=5\n"
              "UMask=0077\n"
              "\n"
              "[Install]\n"
              "WantedBy=default.target\n");
}

// Without systemd the server runs as a process of its own: it answers, outlives the object
// that started it, stops, and starts again on its port with its data.
TEST(BoardHost, AHostedBoardAnswersStopsAndComesBackWithItsData) {
    TempDir folder;
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    BoardHost::Options options;
    options.server = QStringLiteral(BURNBOARD_SERVER);
    options.dataFolder = folder.filePath("board");
    options.systemd = false;
    options.address = QStringLiteral("127.0.0.1");
    options.port = port;
    QNetworkAccessManager network;
    SyncClient client(&network, std::chrono::seconds(10));
    QString error;
    const auto started = await(BoardHost(options).start(&error));
    ASSERT_TRUE(started) << error.toStdString();
    EXPECT_EQ(started->url, QStringLiteral("http://127.0.0.1:%1").arg(port));
    const UserProfile ana = await(client.upsertUser(UserProfile::make("ana"), started->url));
    EXPECT_TRUE(BoardHost(options).hosted()) << "known to a new start of the app";
    EXPECT_TRUE(QFile::exists(options.dataFolder + "/leaderboard.sqlite3"));
    EXPECT_EQ(QFile::permissions(options.dataFolder) & (QFile::ReadGroup | QFile::ReadOther), 0);

    BoardHost(options).stop();
    EXPECT_FALSE(BoardHost(options).hosted());
    const bool gone = QTest::qWaitFor(
        [&] {
            QTcpSocket socket;
            socket.connectToHost(QStringLiteral("127.0.0.1"), port);
            return !socket.waitForConnected(300);
        },
        10'000);
    EXPECT_TRUE(gone);

    const auto again = await(BoardHost(options).start(&error));
    ASSERT_TRUE(again) << error.toStdString();
    EXPECT_EQ(again->url, started->url) << "the address friends have";
    EXPECT_EQ(await(client.inviterHandle(ana.inviteCode, again->url)), "ana") << "its data kept";
    BoardHost(options).stop();
}
