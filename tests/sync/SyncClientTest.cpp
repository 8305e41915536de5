#include "sync/SyncClient.h"
#include "model/DecodingError.h"
#include "support/Await.h"
#include "support/CutOffServer.h"
#include "support/HttpTestServer.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <thread>

using namespace burnboard;
using burnboard::test::await;
using burnboard::test::CutOffServer;
using burnboard::test::errorOf;
using burnboard::test::HttpTestServer;

namespace {

UserProfile profile() {
    return {QUuid::fromString(u"0a7e3f00-1111-4222-8333-444455556666"), "ana", "ABCDEFGH", std::nullopt,
            QDateTime::currentDateTimeUtc()};
}

QJsonObject bodyOf(const HttpTestServer::Request& request) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
}

const std::string friendJson =
    R"({"id":"0A7E3F00-1111-4222-8333-444455556667","handle":"bo","status":"accepted","direction":"inbound"})";
const std::string rowJson =
    R"({"id":"0a7e3f00-1111-4222-8333-444455556667","handle":"bo","totalTokens":9,"breakdown":{"Cursor":1,"codex":5,"Claude Code":2},"isCurrentUser":false,"rank":3})";

class Sync : public testing::Test {
protected:
    QString backend() const { return server.baseURL().toString() + "/api"; }

    HttpTestServer server;
    QNetworkAccessManager network;
    SyncClient client{&network};
};

} // namespace

TEST_F(Sync, RequestsCarryExactPathsBodiesAndHeaders) {
    server.script(
        {{200,
          R"({"id":"0A7E3F00-1111-4222-8333-444455556666","handle":"ana2","inviteCode":"ZZZZ2222","createdAt":"2025-01-02T03:04:05.678Z","extra":1})"},
         {200, "[" + friendJson + "]"},
         {200, "[]"},
         {200, "{}"},
         {200, "[" + rowJson + "]"}});
    const QString key(43, QLatin1Char('k'));
    client.setComputerKey(profile().id, ComputerKey{QUuid::fromString(u"0a7e3f00-1111-4222-8333-777777777777"), key});
    const UserProfile stored = await(client.upsertUser(profile(), backend(), false, "laptop"));
    EXPECT_EQ(stored.handle, "ana2");
    EXPECT_EQ(stored.createdAt, QDateTime::fromMSecsSinceEpoch(1'735'787'045'678, Qt::UTC));
    const auto friends = await(client.fetchFriends(profile(), backend()));
    ASSERT_EQ(friends.size(), 1u);
    EXPECT_EQ(friends[0].direction, FriendRequestDirection::inbound);
    await(client.sendFriendRequest(profile(), " Bo ", backend()));
    await(client.uploadAggregates(profile(), {}, backend()));
    const auto rows = await(client.fetchLeaderboard(profile(), Timeframe::week, backend()));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/users") << "the path replaces the backend URL's /api";
    EXPECT_EQ(bodyOf(requests[0]), (QJsonObject{{"userId", "0A7E3F00-1111-4222-8333-444455556666"},
                                                {"handle", "ana"},
                                                {"inviteCode", "ABCDEFGH"},
                                                {"computerKey", key},
                                                {"deviceId", "0A7E3F00-1111-4222-8333-777777777777"},
                                                {"deviceName", "laptop"}}))
        << "the key offered, for a new profile or one from before keys";
    for (const auto& request : requests)
        EXPECT_EQ(request.header("Authorization"), "Bearer " + key.toStdString()) << request.path;
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].path, "/friends/0A7E3F00-1111-4222-8333-444455556666");
    EXPECT_EQ(requests[1].header("Content-Type"), "application/json") << "even on GET";
    EXPECT_EQ(bodyOf(requests[2]),
              (QJsonObject{{"fromUserId", "0A7E3F00-1111-4222-8333-444455556666"}, {"handleOrInviteCode", " Bo "}}));
    EXPECT_EQ(requests[3].path, "/usage");
    EXPECT_EQ(requests[3].body, R"({"aggregates":[],"handle":"ana","userId":"0A7E3F00-1111-4222-8333-444455556666"})");
    EXPECT_EQ(requests[4].path, "/leaderboard/0A7E3F00-1111-4222-8333-444455556666");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].breakdown, (AppTokenMap{{CodingApp::cursor, 1}, {CodingApp::claudeCode, 2}}));
    EXPECT_EQ(rows[0].totalTokens, 9) << "not recomputed";
    EXPECT_EQ(rows[0].rank, 3);
    EXPECT_EQ(SyncClient::leaderboardPath(profile(), Timeframe::week),
              "/leaderboard/0A7E3F00-1111-4222-8333-444455556666?timeframe=Week");
}

TEST_F(Sync, BodiesOfPictureAnswersAndAggregates) {
    UserProfile withPicture = profile();
    withPicture.avatarDataURL = "data:image/jpeg;base64,AAAA";
    server.script({{200, "[]"}});
    await(client.respondToRequest(withPicture, QUuid::fromString(u"0a7e3f00-1111-4222-8333-444455556667"),
                                  FriendRequestStatus::declined, backend()));
    // Local midnight in Berlin is 23:00 the day before in UTC.
    const QDateTime midnight(QDate(2025, 3, 10), QTime(0, 0), QTimeZone("Europe/Berlin"));
    await(client.uploadAggregates(withPicture, {{CodingApp::claudeCode, Timeframe::today, midnight, 42}}, backend()));
    const auto requests = server.requests();
    EXPECT_EQ(bodyOf(requests[0]), (QJsonObject{{"userId", "0A7E3F00-1111-4222-8333-444455556666"},
                                                {"friendId", "0A7E3F00-1111-4222-8333-444455556667"},
                                                {"status", "declined"}}));
    const QJsonObject dto = bodyOf(requests[1]).value("aggregates").toArray().at(0).toObject();
    EXPECT_EQ(
        dto,
        (QJsonObject{
            {"app", "Claude Code"}, {"timeframe", "Today"}, {"periodStart", "2025-03-09T23:00:00Z"}, {"tokens", 42}}));
    EXPECT_EQ(wire::upsertUserRequest(withPicture).value("avatarDataURL").toString(), "data:image/jpeg;base64,AAAA");
}

TEST_F(Sync, FailedAnswersBecomeServerErrors) {
    const struct {
        int status;
        std::string body;
        std::string contentType;
        QString expected;
    } cases[] = {
        {500, R"({"error":"Database is down","message":"ignored"})", "application/json", "Database is down"},
        {500, R"({"error":"","message":"ignored"})", "application/json", ""},
        {500, R"({"error":5,"message":"Use a shorter handle."})", "application/json", "Use a shorter handle."},
        {400, "  {\"code\":17}\n", "application/json", "{\"code\":17}"},
        {502, "\n<html><body>Bad gateway</body></html>\n", "text/html", "<html><body>Bad gateway</body></html>"},
        {404, "", "text/plain", "HTTP 404"},
        {404, " \n\t ", "text/plain", "HTTP 404"},
        {409, "[\"x\"]", "application/json", "[\"x\"]"},
    };
    for (const auto& c : cases) {
        server.script({{c.status, c.body, c.contentType}});
        EXPECT_EQ(errorOf(client.fetchFriends(profile(), backend())), c.expected) << c.status << " " << c.body;
    }
}

TEST_F(Sync, UnreadableSuccessfulAnswersFailWhole) {
    const struct {
        const char* name;
        int status;
        std::string body;
    } arrays[] = {
        {"empty body", 200, ""},
        {"no content", 204, ""},
        {"object instead of array", 200, friendJson},
        {"unknown status", 200,
         R"([{"id":"0A7E3F00-1111-4222-8333-444455556667","handle":"bo","status":"Accepted","direction":"inbound"}])"},
        {"bad uuid", 200, R"([{"id":"bo","handle":"bo","status":"accepted","direction":"inbound"}])"},
        {"one bad element", 200, "[" + friendJson + R"(,{"handle":"cy","status":"pending","direction":"inbound"}])"},
        {"not json", 200, "<html></html>"},
    };
    for (const auto& c : arrays) {
        server.script({{c.status, c.body}});
        EXPECT_NE(errorOf(client.fetchFriends(profile(), backend())), "(no error)") << c.name;
    }
    // Any JSON satisfies an upload; an empty body does not.
    for (const std::string body : {"{}", "[1]", "7", "{\"ok\":true}"}) {
        server.script({{200, body}});
        EXPECT_EQ(errorOf(client.uploadAggregates(profile(), {}, backend())), "(no error)") << body;
    }
    for (const auto& [status, body] : {std::pair{200, ""}, std::pair{204, ""}, std::pair{200, "{"}}) {
        server.script({{status, body}});
        EXPECT_NE(errorOf(client.uploadAggregates(profile(), {}, backend())), "(no error)") << status << body;
    }
    server.script({{200, "[]"}});
    EXPECT_TRUE(await(client.fetchLeaderboard(profile(), Timeframe::today, backend())).empty());
    server.script(
        {{200,
          R"([{"id":"0A7E3F00-1111-4222-8333-444455556667","handle":"bo","totalTokens":1.5,"breakdown":{},"isCurrentUser":false,"rank":1}])"}});
    EXPECT_NE(errorOf(client.fetchLeaderboard(profile(), Timeframe::today, backend())), "(no error)");
}

TEST_F(Sync, DatesInAndOutOfTheAcceptedForms) {
    const auto answer = [](const char* date) {
        return std::string(
                   R"({"id":"0A7E3F00-1111-4222-8333-444455556666","handle":"ana","inviteCode":"X","createdAt":")") +
               date + "\"}";
    };
    const struct {
        const char* text;
        qint64 msecs; // -1: rejected
    } cases[] = {
        {"2025-01-02T03:04:05.5Z", 1'735'787'045'500},
        {"2025-01-02T05:04:05+02:00", 1'735'787'045'000},
        {"2025-01-02T03:04:05Z", 1'735'787'045'000},
        {"2025-01-02T03:04:05.123456-01:00", 1'735'790'645'123},
        {"2025-01-02", -1},
        {"2025-01-02 03:04:05Z", -1},
        {"2025-01-02T03:04:05", -1},
        {"2025-01-02T03:04:05.Z", -1},
    };
    for (const auto& c : cases) {
        server.script({{200, answer(c.text)}});
        if (c.msecs >= 0) {
            EXPECT_EQ(await(client.upsertUser(profile(), backend())).createdAt.toMSecsSinceEpoch(), c.msecs) << c.text;
        } else {
            EXPECT_EQ(errorOf(client.upsertUser(profile(), backend())),
                      QStringLiteral("Invalid ISO-8601 date: ") + c.text);
        }
    }
    server.script(
        {{200, R"({"id":"0A7E3F00-1111-4222-8333-444455556666","handle":"ana","inviteCode":"X","createdAt":1})"}});
    EXPECT_NE(errorOf(client.upsertUser(profile(), backend())), "(no error)");
}

TEST_F(Sync, BadBackendURLsSendNothing) {
    for (const QString& url : {QString(), QStringLiteral("http://bad host:8787/api"), QStringLiteral("http://[::1")}) {
        EXPECT_EQ(errorOf(client.fetchFriends(profile(), url)), "Invalid backend URL.") << qPrintable(url);
        EXPECT_EQ(errorOf(client.upsertUser(profile(), url)), "Invalid backend URL.");
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Sync, TransportFailuresKeepThePlatformText) {
    const QString refused = errorOf(client.fetchFriends(profile(), "http://127.0.0.1:1"));
    EXPECT_TRUE(refused.contains("refused", Qt::CaseInsensitive)) << qPrintable(refused);

    // TLS spoken to a plain HTTP server fails in the handshake.
    QString https = server.baseURL().toString();
    https.replace("http://", "https://");
    const QString tls = errorOf(client.fetchFriends(profile(), https));
    EXPECT_FALSE(tls.isEmpty());
    EXPECT_NE(tls, "(no error)");

    SyncClient impatient(&network, std::chrono::milliseconds(300));
    server.respondWith([](const HttpTestServer::Request&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        return HttpTestServer::Answer{200, "[]"};
    });
    QElapsedTimer clock;
    clock.start();
    const QString timedOut = errorOf(impatient.fetchFriends(profile(), backend()));
    EXPECT_LT(clock.elapsed(), 2500) << "gave up before the answer";
    // Qt's own words were "Operation canceled".
    EXPECT_EQ(timedOut, "The server did not answer within 0.3 seconds.");
    std::cout << "refused: " << qPrintable(refused) << "\ntimed out: " << qPrintable(timedOut)
              << "\ntls: " << qPrintable(tls) << std::endl;
}

// A connection that dropped or stalled after the headers left half a body, which was then
// read as JSON (or as the server's message).
TEST_F(Sync, AnswersCutOffAfterTheirHeadersReportTheTransportFailure) {
    const std::string okHeaders =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 400\r\n\r\n[{\"id\":";
    const struct {
        const char* name;
        std::string prefix;
        CutOffServer::Then then;
    } cases[] = {
        {"closed in a list", okHeaders, CutOffServer::Then::close},
        {"closed in an error", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 400\r\n\r\n{\"error\":\"half",
         CutOffServer::Then::close},
        {"stalled", okHeaders, CutOffServer::Then::stall},
    };
    SyncClient impatient(&network, std::chrono::milliseconds(500));
    for (const auto& c : cases) {
        CutOffServer cut(c.prefix, c.then);
        const QString error = errorOf(impatient.fetchFriends(profile(), cut.baseURL().toString()));
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_NE(error, "(no error)") << c.name;
        EXPECT_FALSE(error.contains("JSON", Qt::CaseInsensitive) || error.contains("half") || error.contains("HTTP"))
            << c.name << ": " << qPrintable(error);
    }
}

namespace {
QCoro::Task<std::pair<size_t, size_t>> overlapping(SyncClient& client, QString backend) {
    // Both requests are in flight before either is awaited.
    auto friends = client.fetchFriends(profile(), backend);
    auto rows = client.fetchLeaderboard(profile(), Timeframe::month, backend);
    const auto f = co_await std::move(friends);
    const auto r = co_await std::move(rows);
    co_return std::pair{f.size(), r.size()};
}
} // namespace

TEST_F(Sync, OverlappingRequestsEachGetTheirAnswer) {
    // Each answer waits for the other request to arrive: that happens only when both are
    // in flight at once (sequential requests would see one arrival each).
    auto arrived = std::make_shared<std::atomic<int>>(0);
    auto sawBoth = std::make_shared<std::atomic<int>>(0);
    server.respondWith([arrived, sawBoth](const HttpTestServer::Request& r) {
        ++*arrived;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (*arrived < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (*arrived >= 2)
            ++*sawBoth;
        if (r.path.rfind("/friends/", 0) == 0)
            return HttpTestServer::Answer{200, "[" + friendJson + "," + friendJson + "]"};
        return HttpTestServer::Answer{200, "[" + rowJson + "]"};
    });
    const auto [friends, rows] = await(overlapping(client, backend()));
    EXPECT_EQ(friends, 2u);
    EXPECT_EQ(rows, 1u);
    EXPECT_EQ(*sawBoth, 2) << "the two requests ran at the same time";
}

// Boards are asked for every 30 s while the window is open; an unchanged one must come back
// as a bodiless 304 and be read from what the client kept.
TEST_F(Sync, AnUnchangedBoardIsAnswered304AndReadFromWhatWasKept) {
    std::string version = "\"v1\"";
    std::string rows = "[" + rowJson + "]";
    server.respondWith([&](const HttpTestServer::Request& r) {
        if (r.header("If-None-Match") == version)
            return HttpTestServer::Answer{
                304, "", "application/json", {{"ETag", version}, {"Cache-Control", "no-cache"}}};
        return HttpTestServer::Answer{
            200, rows, "application/json", {{"ETag", version}, {"Cache-Control", "no-cache"}}};
    });
    const auto first = await(client.fetchLeaderboard(profile(), Timeframe::today, backend()));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(await(client.fetchLeaderboard(profile(), Timeframe::today, backend())), first);
    EXPECT_FALSE(server.requests()[0].hasHeader("If-None-Match"));
    EXPECT_EQ(server.requests()[1].header("If-None-Match"), "\"v1\"");
    EXPECT_TRUE(await(client.fetchLeaderboard(profile(), Timeframe::week, backend())).size() == 1u);
    EXPECT_FALSE(server.requests()[2].hasHeader("If-None-Match")) << "another board, another tag";

    version = "\"v2\"";
    rows = "[]";
    EXPECT_TRUE(await(client.fetchLeaderboard(profile(), Timeframe::today, backend())).empty()) << "changed";
    // A 304 for something never kept is the server's mistake, not an empty board.
    server.respondWith([](const HttpTestServer::Request&) { return HttpTestServer::Answer{304, ""}; });
    EXPECT_EQ(errorOf(client.fetchFriends(profile(), backend())), "HTTP 304");
}
