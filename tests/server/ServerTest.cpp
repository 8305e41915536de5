#include "Database.h"
#include "model/InviteCode.h"
#include "model/JsonFields.h"
#include "support/Await.h"
#include "support/HandleCases.h"
#include "support/ServerProcess.h"
#include "support/TestDatabase.h"
#include "sync/SyncClient.h"

#include <httplib.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>

using namespace burnboard;
using burnboard::test::await;
using burnboard::test::errorOf;
using burnboard::test::ServerProcess;

namespace {

UserProfile person(const QString& handle, const QString& code) {
    return {QUuid::createUuid(), handle, code, std::nullopt, QDateTime::currentDateTimeUtc()};
}

std::vector<TokenAggregate> usage(qint64 cursor, qint64 claude, qint64 codex, const QDateTime& start) {
    std::vector<TokenAggregate> list;
    for (Timeframe timeframe : allTimeframes) {
        list.push_back({CodingApp::cursor, timeframe, start, cursor});
        list.push_back({CodingApp::claudeCode, timeframe, start, claude});
        list.push_back({CodingApp::codex, timeframe, start, codex});
    }
    return list;
}

class Server : public testing::Test {
protected:
    ServerProcess server;
    QNetworkAccessManager network;
    SyncClient client{&network};
    QString url() const { return server.url(); }
};

} // namespace

TEST_F(Server, FriendsAndLeaderboardsOfThreeUsers) {
    const UserProfile ana = await(client.upsertUser(person("ana", "AAAAAAAA"), url()));
    const UserProfile bo = await(client.upsertUser(person("bo", "BBBBBBBB"), url()));
    const UserProfile cy = await(client.upsertUser(person("cy", "CCCCCCCC"), url()));
    EXPECT_EQ(ana.handle, "ana");

    // By handle, ignoring letter case.
    auto anaFriends = await(client.sendFriendRequest(ana, "BO", url()));
    ASSERT_EQ(anaFriends.size(), 1u);
    EXPECT_EQ(anaFriends[0].handle, "bo");
    EXPECT_EQ(anaFriends[0].status, FriendRequestStatus::pending);
    EXPECT_EQ(anaFriends[0].direction, FriendRequestDirection::outbound);
    EXPECT_NE(anaFriends[0].id, bo.id) << "another user's real id never leaves the server";

    auto boFriends = await(client.fetchFriends(bo, url()));
    ASSERT_EQ(boFriends.size(), 1u);
    EXPECT_EQ(boFriends[0].direction, FriendRequestDirection::inbound);
    EXPECT_NE(boFriends[0].id, ana.id);

    // Only the receiver answers: ana cannot accept her own request.
    EXPECT_EQ(errorOf(client.respondToRequest(ana, anaFriends[0].id, FriendRequestStatus::accepted, url())),
              "There is no pending request from that user.");
    boFriends = await(client.respondToRequest(bo, boFriends[0].id, FriendRequestStatus::accepted, url()));
    EXPECT_EQ(boFriends[0].status, FriendRequestStatus::accepted);

    // By invite code; then declined.
    await(client.sendFriendRequest(cy, "aaaaaaaa", url()));
    anaFriends = await(client.fetchFriends(ana, url()));
    ASSERT_EQ(anaFriends.size(), 2u);
    const SyncedFriend fromCy = anaFriends[1];
    EXPECT_EQ(fromCy.handle, "cy");
    EXPECT_EQ(fromCy.direction, FriendRequestDirection::inbound);
    anaFriends = await(client.respondToRequest(ana, fromCy.id, FriendRequestStatus::declined, url()));
    EXPECT_EQ(anaFriends.size(), 1u) << "a declined request leaves the list";
    EXPECT_EQ(anaFriends[0].id, await(client.fetchFriends(ana, url()))[0].id) << "aliases are stable";

    const QDateTime now = QDateTime::currentDateTimeUtc();
    await(client.uploadAggregates(ana, usage(10, 20, 30, now.addSecs(-3600)), url()));
    await(client.uploadAggregates(bo, usage(100, 0, 0, now.addSecs(-3600)), url()));
    await(client.uploadAggregates(cy, usage(1000, 0, 0, now.addSecs(-3600)), url()));

    const auto rows = await(client.fetchLeaderboard(ana, Timeframe::today, url()));
    ASSERT_EQ(rows.size(), 2u) << "accepted friends only";
    EXPECT_EQ(rows[0].handle, "bo");
    EXPECT_EQ(rows[0].totalTokens, 100);
    EXPECT_EQ(rows[0].rank, 1);
    EXPECT_EQ(rows[0].id, anaFriends[0].id) << "friend rows and leaderboard rows share the alias";
    EXPECT_FALSE(rows[0].isCurrentUser);
    EXPECT_EQ(rows[1].id, ana.id);
    EXPECT_TRUE(rows[1].isCurrentUser);
    EXPECT_EQ(rows[1].totalTokens, 60);
    EXPECT_EQ(rows[1].breakdown,
              (AppTokenMap{{CodingApp::cursor, 10}, {CodingApp::claudeCode, 20}, {CodingApp::codex, 30}}));
    EXPECT_EQ(rows[1].rank, 2);
    EXPECT_EQ(await(client.fetchLeaderboard(cy, Timeframe::month, url())).size(), 1u);
}

TEST_F(Server, StaleAggregatesCountAsZero) {
    const UserProfile ana = await(client.upsertUser(person("ana", "AAAAAAAA"), url()));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::vector<TokenAggregate> list{{CodingApp::codex, Timeframe::today, now.addSecs(-26 * 3600), 5},
                                     {CodingApp::codex, Timeframe::week, now.addDays(-7).addSecs(60), 7},
                                     {CodingApp::codex, Timeframe::month, now.addDays(-33), 9}};
    await(client.uploadAggregates(ana, list, url()));
    EXPECT_EQ(await(client.fetchLeaderboard(ana, Timeframe::today, url()))[0].totalTokens, 0);
    EXPECT_EQ(await(client.fetchLeaderboard(ana, Timeframe::week, url()))[0].totalTokens, 7);
    EXPECT_EQ(await(client.fetchLeaderboard(ana, Timeframe::month, url()))[0].totalTokens, 0);
    // The latest upload wins.
    await(client.uploadAggregates(ana, {{CodingApp::codex, Timeframe::today, now.addSecs(-60), 11}}, url()));
    EXPECT_EQ(await(client.fetchLeaderboard(ana, Timeframe::today, url()))[0].totalTokens, 11);
}

TEST_F(Server, HandlesAndCodesStayUnique) {
    const UserProfile ana = await(client.upsertUser(person("ana", "AAAAAAAA"), url()));
    const UserProfile other = await(client.upsertUser(person("Ana", "AAAAAAAA"), url()));
    EXPECT_EQ(other.handle, "Ana2");
    EXPECT_NE(other.inviteCode, "AAAAAAAA");
    EXPECT_EQ(other.inviteCode.size(), 8);
    // Updating oneself keeps one's own handle and code, and a new picture.
    UserProfile again = ana;
    again.avatarDataURL = "data:image/jpeg;base64,AAAA";
    const UserProfile updated = await(client.upsertUser(again, url()));
    EXPECT_EQ(updated.handle, "ana");
    EXPECT_EQ(updated.inviteCode, "AAAAAAAA");
    EXPECT_EQ(updated.avatarDataURL, again.avatarDataURL);
    EXPECT_EQ(updated.createdAt, await(client.upsertUser(ana, url())).createdAt);
}

TEST_F(Server, AHandleCannotTakeOverAnInviteCode) {
    // Whichever comes second gives way, so a request's text always names one user.
    const struct {
        const char* name;
        UserProfile first, second;
        QString secondHandle; // as stored; empty: as sent
        bool secondCodeRedrawn;
    } cases[] = {
        {"handle spelling a code", person("ana", "K7MQ2XPA"), person("k7mq2xpa", "BBBBBBBB"), "k7mq2xpa2", false},
        {"handle spelling a code in capitals", person("ana", "K7MQ2XPA"), person("K7MQ2XPA", "BBBBBBBB"), "K7MQ2XPA2",
         false},
        {"handle with a Kelvin sign", person("ana", "K7MQ2XPA"), person("\u212A7mq2xpa", "BBBBBBBB"), "\u212A7mq2xpa2",
         false},
        {"code spelling a handle", person("hjkmnpqr", "AAAAAAAA"), person("bo", "HJKMNPQR"), "", true},
    };
    for (const auto& c : cases) {
        ServerProcess fresh;
        const UserProfile first = await(client.upsertUser(c.first, fresh.url()));
        const UserProfile second = await(client.upsertUser(c.second, fresh.url()));
        EXPECT_EQ(second.handle, c.secondHandle.isEmpty() ? c.second.handle : c.secondHandle) << c.name;
        EXPECT_EQ(second.inviteCode != c.second.inviteCode, c.secondCodeRedrawn) << c.name;
        // The first user's own name still reaches the first user.
        const UserProfile asker = await(client.upsertUser(person("cy", "CCCCCCCC"), fresh.url()));
        const QString firstName = c.secondCodeRedrawn ? first.handle : first.inviteCode;
        const auto sent = await(client.sendFriendRequest(asker, firstName.toLower(), fresh.url()));
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(sent[0].handle, first.handle) << c.name;
    }
}

// "ß" is "ss" in capitals: codes once matched by upper case and handles by lower case, so a
// friend typing "fußball" reached whoever had registered the code "FUSSBALL". One folded form
// on both sides; handles that only look like another's, hidden characters and towers of
// accents are not to be had.
TEST(ServerHandles, LookAlikeHandlesAndCodesNeverCaptureAFriendRequest) {
    const auto registered = [](httplib::Client& raw, const QString& handle,
                               const QString& code) -> std::pair<int, QJsonObject> {
        const QJsonObject body{
            {"userId", json::uuidText(QUuid::createUuid())}, {"handle", handle}, {"inviteCode", code}};
        const auto res = raw.Post("/users", QJsonDocument(body).toJson().toStdString(), "application/json");
        if (!res)
            return {-1, {}};
        return {res->status, QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object()};
    };
    // The handle of the one a friend request with `text` went to.
    const auto reached = [](httplib::Client& raw, const QJsonObject& asker, const QString& text) {
        const QJsonObject body{{"fromUserId", asker.value("id")}, {"handleOrInviteCode", text}};
        const auto res = raw.Post("/friends/request", QJsonDocument(body).toJson().toStdString(), "application/json");
        if (!res || res->status != 200)
            return QString("status %1").arg(res ? res->status : -1);
        const QJsonArray list = QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).array();
        return list.size() == 1 ? list[0].toObject().value("handle").toString() : QString("%1 people").arg(list.size());
    };
    const struct {
        const char* what;
        const char* victim;
        const char* attacker;
        const char* attackerCode;
        const char* attackerGets; // when second
    } pairs[] = {
        {"a code that is the handle in capitals, with ss for ß", "fußball", "mallory", "FUSSBALL", "mallory"},
        {"a Cyrillic а in a Latin handle", "alice", "\u0430lice", "MMMMMMM2", "\u0430lice2"},
        {"fullwidth letters", "bob", "\uff42\uff4f\uff42", "MMMMMMM3", "\uff42\uff4f\uff422"},
        {"a ligature", "office", "o\ufb03ce", "MMMMMMM4", "o\ufb03ce2"},
        {"the Kelvin sign", "kate", "\u212Aate", "MMMMMMM5", "\u212Aate2"},
    };
    for (const auto& pair : pairs) {
        for (const bool victimFirst : {true, false}) {
            SCOPED_TRACE(std::string(pair.what) + (victimFirst ? ", victim first" : ", attacker first"));
            ServerProcess fresh;
            httplib::Client raw("127.0.0.1", fresh.port());
            const QString victimHandle = QString::fromUtf8(pair.victim);
            std::pair<int, QJsonObject> victim, attacker;
            if (victimFirst) {
                victim = registered(raw, victimHandle, "VVVVVVVV");
                attacker = registered(raw, QString::fromUtf8(pair.attacker), pair.attackerCode);
            } else {
                attacker = registered(raw, QString::fromUtf8(pair.attacker), pair.attackerCode);
                victim = registered(raw, victimHandle, "VVVVVVVV");
            }
            ASSERT_EQ(victim.first, 200);
            ASSERT_EQ(attacker.first, 200);
            const auto friendOf = registered(raw, "friend", "FFFFFFFF");
            ASSERT_EQ(friendOf.first, 200);
            // What the victim tells a friend reaches the victim, typed in either case.
            const QString told = victim.second.value("handle").toString();
            EXPECT_EQ(reached(raw, friendOf.second, told.toUpper()), told);
            if (victimFirst) {
                EXPECT_EQ(told, victimHandle) << "the first keeps the handle";
                EXPECT_EQ(attacker.second.value("handle").toString(), QString::fromUtf8(pair.attackerGets));
                EXPECT_NE(attacker.second.value("inviteCode").toString(), "FUSSBALL");
            }
        }
    }
    // Hidden characters and towers of accents are refused outright.
    ServerProcess fresh;
    httplib::Client raw("127.0.0.1", fresh.port());
    const char* refused[] = {
        "fu\u00dfball\u200c", "alice\u2060", "al\u200dice", "\u202eecila", "a\u0301\u0301\u0301\u0301\u0301lice",
    };
    for (const char* handle : refused) {
        EXPECT_EQ(registered(raw, QString::fromUtf8(handle), "RRRRRRR2").first, 400) << handle;
    }
}

TEST_F(Server, ALongHandleStillRegisters) {
    const QString longest(64, u'a');
    const struct {
        const char* name;
        QString sent, stored;
    } cases[] = {
        {"first of its name", longest, longest},
        {"suffixed", longest, QString(63, u'a') + "2"},
        {"longer than the limit", QString(70, u'b'), QString(64, u'b')},
        {"cut before a combining accent", QString(63, u'c') + "e\u0301", QString(63, u'c')},
    };
    for (const auto& c : cases) {
        const UserProfile stored = await(client.upsertUser(person(c.sent, InviteCode::generate()), url()));
        EXPECT_EQ(stored.handle, c.stored) << c.name;
        // The app registers again with what the server gave it.
        EXPECT_EQ(await(client.upsertUser(stored, url())).handle, stored.handle) << c.name;
    }
}

TEST_F(Server, HandlesTheAppMakesAreAccepted) {
    for (const test::HandleCase& c : test::handleCases) {
        if (*c.handle == 0)
            continue;
        const QString handle = QString::fromUtf8(c.handle);
        EXPECT_EQ(await(client.upsertUser(person(handle, InviteCode::generate()), url())).handle, handle) << c.typed;
    }
}

TEST_F(Server, APeriodCountsOnlyWhileCurrent) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDate thisMonth(now.date().year(), now.date().month(), 1);
    const struct {
        Timeframe timeframe;
        QDateTime start;
        qint64 counted;
    } cases[] = {
        {Timeframe::today, now.addSecs(-24 * 3600 + 120), 1},
        {Timeframe::today, now.addSecs(-24 * 3600 - 120), 0},
        {Timeframe::week, now.addDays(-7).addSecs(120), 1},
        {Timeframe::week, now.addDays(-7).addSecs(-120), 0},
        // Local midnight of the 1st, west and east of Greenwich.
        {Timeframe::month, QDateTime(thisMonth, QTime(5, 0), Qt::UTC), 1},
        {Timeframe::month, QDateTime(thisMonth.addDays(-1), QTime(15, 0), Qt::UTC), 1},
        {Timeframe::month, QDateTime(thisMonth.addMonths(-1), QTime(5, 0), Qt::UTC), 0},
        {Timeframe::month, QDateTime(thisMonth.addMonths(-1).addDays(-1), QTime(15, 0), Qt::UTC), 0},
    };
    for (const auto& c : cases) {
        ServerProcess fresh;
        const UserProfile ana = await(client.upsertUser(person("ana", "AAAAAAAA"), fresh.url()));
        await(client.uploadAggregates(ana, {{CodingApp::codex, c.timeframe, c.start, 1}}, fresh.url()));
        EXPECT_EQ(await(client.fetchLeaderboard(ana, c.timeframe, fresh.url()))[0].totalTokens, c.counted)
            << rawValue(c.timeframe).toStdString() << " from " << c.start.toString(Qt::ISODate).toStdString();
    }
}

// A leaderboard read racing an upload must not keep the old board as if it were new.
TEST_F(Server, AnAcknowledgedUploadIsOnTheNextBoard) {
    const std::string id = "0A7E3F00-1111-4222-8333-444455556666";
    httplib::Client raw("127.0.0.1", server.port());
    ASSERT_EQ(
        raw.Post("/users", R"({"userId":")" + id + R"(","handle":"ana","inviteCode":"AAAAAAAA"})", "application/json")
            ->status,
        200);
    const std::string board = "/leaderboard/" + id + "?timeframe=Month";
    std::atomic<bool> stop{false};
    std::thread reader([&, port = server.port()] {
        httplib::Client other("127.0.0.1", port);
        while (!stop)
            other.Get(board.c_str());
    });
    const std::string start = json::dateText(QDateTime::currentDateTimeUtc()).toStdString();
    qint64 shown = 0;
    int n = 1;
    for (; n <= 300; ++n) {
        const std::string body = R"({"userId":")" + id +
                                 R"(","handle":"ana","aggregates":[{"app":"Codex",)"
                                 R"("timeframe":"Month","periodStart":")" +
                                 start + R"(","tokens":)" + std::to_string(n) + "}]}";
        auto stored = raw.Post("/usage", body, "application/json");
        auto res = raw.Get(board.c_str());
        if (!stored || stored->status != 200 || !res)
            break;
        shown = QJsonDocument::fromJson(QByteArray::fromStdString(res->body))
                    .array()
                    .at(0)
                    .toObject()
                    .value("totalTokens")
                    .toInteger();
        if (shown != n)
            break;
    }
    stop = true;
    reader.join();
    EXPECT_EQ(shown, 300) << "upload " << n << " was acknowledged, the board showed " << shown;
}

// Asking again every 30 s must cost next to nothing: an unchanged board or friend list is
// answered 304 without a body, a changed one in full with its new tag.
TEST_F(Server, UnchangedBoardsAndFriendListsAreAnswered304) {
    const UserProfile ana = await(client.upsertUser(person("ana", "AAAAAAAA"), url()));
    const UserProfile bo = await(client.upsertUser(person("bo", "BBBBBBBB"), url()));
    await(client.sendFriendRequest(ana, "bo", url()));
    httplib::Client raw("127.0.0.1", server.port());
    raw.set_bearer_token_auth(client.computerKey(ana.id)->key.toStdString());
    const std::string id = json::uuidText(ana.id).toStdString();
    for (const std::string& path : {"/leaderboard/" + id + "?timeframe=Today", "/friends/" + id}) {
        SCOPED_TRACE(path);
        auto first = raw.Get(path.c_str());
        ASSERT_TRUE(first);
        ASSERT_EQ(first->status, 200);
        const std::string tag = first->get_header_value("ETag");
        ASSERT_EQ(tag.size(), 34u) << tag;
        const struct {
            std::string ifNoneMatch;
            int status;
        } cases[] = {{tag, 304}, {"W/" + tag, 304}, {"\"x\", " + tag, 304}, {"*", 304}, {"\"x\"", 200}, {"", 200}};
        for (const auto& c : cases) {
            httplib::Headers headers;
            if (!c.ifNoneMatch.empty())
                headers.emplace("If-None-Match", c.ifNoneMatch);
            auto res = raw.Get(path.c_str(), headers);
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, c.status) << c.ifNoneMatch;
            EXPECT_EQ(res->get_header_value("ETag"), tag);
            EXPECT_EQ(res->body.empty(), c.status == 304);
        }
        // bo accepts: both answers change, and so do their tags.
        if (path.rfind("/friends/", 0) == 0)
            await(client.uploadAggregates(bo, usage(1, 2, 3, QDateTime::currentDateTimeUtc().addSecs(-60)), url()));
        else
            await(client.respondToRequest(bo, await(client.fetchFriends(bo, url()))[0].id,
                                          FriendRequestStatus::accepted, url()));
        auto changed = raw.Get(path.c_str(), httplib::Headers{{"If-None-Match", tag}});
        ASSERT_TRUE(changed);
        if (path.rfind("/friends/", 0) == 0) {
            EXPECT_EQ(changed->status, 304) << "an upload changes no friend list";
        } else {
            EXPECT_EQ(changed->status, 200);
            EXPECT_NE(changed->get_header_value("ETag"), tag);
        }
    }
}

TEST_F(Server, FriendRequestRules) {
    const UserProfile ana = await(client.upsertUser(person("ana", "AAAAAAAA"), url()));
    const UserProfile bo = await(client.upsertUser(person("bo", "BBBBBBBB"), url()));
    EXPECT_EQ(errorOf(client.sendFriendRequest(ana, "ana", url())), "You cannot add yourself.");
    EXPECT_EQ(errorOf(client.sendFriendRequest(ana, "nobody", url())), "No user has that handle or invite code.");
    // A NUL would end the text early on one engine and name bo.
    EXPECT_EQ(errorOf(client.sendFriendRequest(ana, QStringLiteral("bo") + QChar(0) + "x", url())),
              "No user has that handle or invite code.");
    EXPECT_EQ(errorOf(client.sendFriendRequest(ana, "  ", url())), "Type a handle or an invite code.");
    EXPECT_EQ(errorOf(client.fetchFriends(person("ghost", "GGGGGGGG"), url())), "Unknown user.");

    await(client.sendFriendRequest(ana, "bo", url()));
    const auto repeated = await(client.sendFriendRequest(ana, "BBBBBBBB", url()));
    ASSERT_EQ(repeated.size(), 1u) << "repeating a request changes nothing";
    EXPECT_EQ(repeated[0].status, FriendRequestStatus::pending);
    // Asking back accepts both ways.
    const auto boFriends = await(client.sendFriendRequest(bo, "ana", url()));
    ASSERT_EQ(boFriends.size(), 1u);
    EXPECT_EQ(boFriends[0].status, FriendRequestStatus::accepted);
    EXPECT_EQ(boFriends[0].direction, FriendRequestDirection::inbound);
}

// A request sent by mistake or a friend who left stayed forever, and a refused requester saw
// the refusal, with the other's current handle and picture, forever.
TEST_F(Server, FriendshipsAndRequestsCanBeUndone) {
    const UserProfile ana = await(client.upsertUser(person("ana", "AAAAAAAA"), url()));
    const UserProfile bo = await(client.upsertUser(person("bo", "BBBBBBBB"), url()));
    const UserProfile cy = await(client.upsertUser(person("cy", "CCCCCCCC"), url()));
    const auto only = [](const std::vector<SyncedFriend>& list) {
        EXPECT_EQ(list.size(), 1u);
        return list.empty() ? SyncedFriend{} : list[0];
    };

    // Cancelled before it was answered: gone for both.
    const SyncedFriend toBo = only(await(client.sendFriendRequest(ana, "bo", url())));
    EXPECT_EQ(errorOf(client.removeFriend(bo, only(await(client.fetchFriends(bo, url()))).id, url())),
              "You have no friend or request of yours with that user.")
        << "a request received is answered, not removed";
    EXPECT_TRUE(await(client.removeFriend(ana, toBo.id, url())).empty());
    EXPECT_TRUE(await(client.fetchFriends(bo, url())).empty());

    // Friends, then removed by the one who was asked: gone from both lists and both boards.
    await(client.sendFriendRequest(ana, "bo", url()));
    await(client.respondToRequest(bo, only(await(client.fetchFriends(bo, url()))).id, FriendRequestStatus::accepted,
                                  url()));
    ASSERT_EQ(await(client.fetchLeaderboard(ana, Timeframe::today, url())).size(), 2u);
    EXPECT_TRUE(await(client.removeFriend(bo, only(await(client.fetchFriends(bo, url()))).id, url())).empty());
    EXPECT_TRUE(await(client.fetchFriends(ana, url())).empty());
    EXPECT_EQ(await(client.fetchLeaderboard(ana, Timeframe::today, url())).size(), 1u);
    EXPECT_EQ(await(client.fetchLeaderboard(bo, Timeframe::week, url())).size(), 1u);
    EXPECT_EQ(errorOf(client.removeFriend(bo, toBo.id, url())),
              "You have no friend or request of yours with that user.");

    // Declined: out of both lists, and asking again does not reach the one who declined.
    await(client.sendFriendRequest(cy, "ana", url()));
    const SyncedFriend fromCy = only(await(client.fetchFriends(ana, url())));
    EXPECT_TRUE(await(client.respondToRequest(ana, fromCy.id, FriendRequestStatus::declined, url())).empty());
    EXPECT_TRUE(await(client.fetchFriends(cy, url())).empty());
    EXPECT_TRUE(await(client.sendFriendRequest(cy, "ana", url())).empty());
    EXPECT_TRUE(await(client.fetchFriends(ana, url())).empty());
    // She can still change her mind by asking.
    EXPECT_EQ(only(await(client.sendFriendRequest(ana, "cy", url()))).status, FriendRequestStatus::accepted);
}

TEST_F(Server, BadRequestsGetAJsonSentenceNeverA5xx) {
    httplib::Client raw("127.0.0.1", server.port());
    const std::string id = "\"0A7E3F00-1111-4222-8333-444455556666\"";
    const struct {
        const char* method;
        std::string path;
        std::string body;
    } cases[] = {
        {"POST", "/users", "{not json"},
        {"POST", "/users", "[]"},
        {"POST", "/users", "{}"},
        {"POST", "/users", R"({"userId":"x","handle":"ana","inviteCode":"AAAAAAAA"})"},
        {"POST", "/users", "{\"userId\":" + id + R"(,"handle":7,"inviteCode":"AAAAAAAA"})"},
        {"POST", "/users", "{\"userId\":" + id + R"(,"handle":"a b","inviteCode":"AAAAAAAA"})"},
        {"POST", "/users", "{\"userId\":" + id + R"(,"handle":"ana","inviteCode":"AAAA0000"})"},
        {"POST", "/users",
         "{\"userId\":" + id + R"(,"handle":"ana","inviteCode":"AAAAAAAA","avatarDataURL":"javascript:x"})"},
        {"POST", "/users",
         "{\"userId\":" + id + R"(,"handle":"ana","inviteCode":"AAAAAAAA","avatarDataURL":"data:image/png\u0000"})"},
        {"POST", "/users",
         "{\"userId\":" + id + R"(,"handle":")" + std::string(2000, 'a') + R"(","inviteCode":"AAAAAAAA"})"},
        {"POST", "/users",
         "{\"userId\":" + id + R"(,"handle":"ana","inviteCode":"AAAAAAAA","avatarDataURL":"data:image/png;base64,)" +
             std::string(250'000, 'A') + "\"}"},
        {"POST", "/friends/request", "{\"fromUserId\":" + id + "}"},
        {"POST", "/friends/request", "{\"fromUserId\":" + id + R"(,"handleOrInviteCode":"bo"})"},
        {"POST", "/friends/respond", "{\"userId\":" + id + ",\"friendId\":" + id + R"(,"status":"pending"})"},
        {"POST", "/friends/respond", "{\"userId\":" + id + ",\"friendId\":" + id + R"(,"status":"ACCEPTED"})"},
        {"POST", "/friends/remove", "{\"userId\":" + id + "}"},
        {"POST", "/usage", "{\"userId\":" + id + R"(,"handle":"ana","aggregates":{}})"},
        {"POST", "/usage",
         "{\"userId\":" + id +
             R"(,"handle":"ana","aggregates":[{"app":"cursor","timeframe":"Today","periodStart":"2025-01-01T00:00:00Z","tokens":1}]})"},
        {"POST", "/usage",
         "{\"userId\":" + id +
             R"(,"handle":"ana","aggregates":[{"app":"Cursor","timeframe":"Today","periodStart":"2025-01-01","tokens":1}]})"},
        {"POST", "/usage",
         "{\"userId\":" + id +
             R"(,"handle":"ana","aggregates":[{"app":"Cursor","timeframe":"Today","periodStart":"2025-01-01T00:00:00Z","tokens":1.5}]})"},
        {"POST", "/usage", "{\"userId\":" + id + R"(,"handle":"ana","aggregates":[]})"},
        {"GET", "/friends/not-a-uuid", ""},
        {"GET", "/friends/0A7E3F00-1111-4222-8333-444455556666", ""},
        {"GET", "/leaderboard/0A7E3F00-1111-4222-8333-444455556666?timeframe=Year", ""},
        {"GET", "/leaderboard/0A7E3F00-1111-4222-8333-444455556666", ""},
        {"GET", "/nowhere", ""},
        {"GET", "/users", ""},
        {"DELETE", "/users", ""},
        {"PUT", "/usage", "{}"},
        {"POST", "/usage", std::string(300 * 1024, ' ')},
    };
    for (const auto& c : cases) {
        httplib::Result res = std::string(c.method) == "GET"      ? raw.Get(c.path.c_str())
                              : std::string(c.method) == "DELETE" ? raw.Delete(c.path.c_str())
                              : std::string(c.method) == "PUT"    ? raw.Put(c.path.c_str(), c.body, "application/json")
                                                               : raw.Post(c.path.c_str(), c.body, "application/json");
        ASSERT_TRUE(res) << c.method << " " << c.path;
        EXPECT_GE(res->status, 400) << c.method << " " << c.path << " " << c.body.substr(0, 80);
        EXPECT_LT(res->status, 500) << c.method << " " << c.path << " " << c.body.substr(0, 80);
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(res->body));
        EXPECT_FALSE(document.object().value("error").toString().isEmpty()) << c.path << ": " << res->body;
    }
    ASSERT_TRUE(raw.Get("/healthz"));
}

// Every upload the server acknowledged is still there after it is killed.
// A service manager stops the server with SIGTERM: it stops accepting, answers the request
// in flight, closes the database cleanly (no write-ahead log left behind) and exits with 0.
TEST(ServerStop, TerminationAnswersTheRequestInFlightAndExitsWithZero) {
    ServerProcess server;
    const std::string body =
        R"({"userId":"0A7E3F00-1111-4222-8333-444455556666","handle":"ana","inviteCode":"AAAAAAAA"})";
    QTcpSocket inFlight;
    inFlight.connectToHost(QHostAddress::LocalHost, quint16(server.port()));
    ASSERT_TRUE(inFlight.waitForConnected(5'000));
    // One answer on the connection first: the server has taken it.
    inFlight.write("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray health;
    while (!health.endsWith("}") && inFlight.waitForReadyRead(5'000))
        health += inFlight.readAll();
    ASSERT_TRUE(health.startsWith("HTTP/1.1 200")) << health.constData();
    inFlight.write(
        QByteArray::fromStdString("POST /users HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                  "Content-Length: " +
                                  std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 10)));
    ASSERT_TRUE(inFlight.waitForBytesWritten(5'000));
    server.terminate();
    // No new connection is taken once it stops.
    bool refused = false;
    for (int i = 0; i < 200 && !refused; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(server.port()));
        refused = !probe.waitForConnected(1'000);
        if (!refused)
            QThread::msleep(20);
    }
    EXPECT_TRUE(refused);
    inFlight.write(QByteArray::fromStdString(body.substr(10)));
    QByteArray answer;
    while (inFlight.waitForReadyRead(5'000))
        answer += inFlight.readAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.constData();
    EXPECT_TRUE(answer.contains("\"handle\":\"ana\"")) << answer.constData();
    EXPECT_TRUE(server.exitedNormallyWith(0));
    if (!burnboard::test::TestDatabase::postgres()) {
        EXPECT_FALSE(QFile::exists(server.database() + "-wal")) << "closed cleanly";
    }
}

TEST(ServerCrash, AcknowledgedUploadsSurviveKill) {
    ServerProcess server;
    const std::string id = "0A7E3F00-1111-4222-8333-444455556666";
    const std::string computer = "0A7E3F00-1111-4222-8333-444455556601", other = "0A7E3F00-1111-4222-8333-444455556602";
    {
        httplib::Client raw("127.0.0.1", server.port());
        auto res = raw.Post("/users", R"({"userId":")" + id + R"(","handle":"ana","inviteCode":"AAAAAAAA"})",
                            "application/json");
        ASSERT_TRUE(res && res->status == 200);
        res = raw.Post("/usage",
                       R"({"userId":")" + id + R"(","deviceId":")" + other +
                           R"(","handle":"ana","aggregates":[{"app":"Codex","timeframe":"Month","periodStart":")" +
                           json::dateText(QDateTime::currentDateTimeUtc()).toStdString() + R"(","tokens":1}]})",
                       "application/json");
        ASSERT_TRUE(res && res->status == 200);
    }
    constexpr int kills = 50;
    std::int64_t acknowledged = 0;
    for (int round = 0; round < kills; ++round) {
        std::atomic<bool> stop{false};
        std::atomic<std::int64_t> lastAck{acknowledged};
        std::thread uploader([&, port = server.port()] {
            httplib::Client raw("127.0.0.1", port);
            raw.set_connection_timeout(1);
            for (std::int64_t n = lastAck + 1; !stop; ++n) {
                // One of the profile's computers carries the count; the other stays at 1.
                const std::string body = R"({"userId":")" + id + R"(","deviceId":")" + computer +
                                         R"(","handle":"ana","aggregates":[{"app":"Codex",)"
                                         R"("timeframe":"Month","periodStart":")" +
                                         json::dateText(QDateTime::currentDateTimeUtc()).toStdString() +
                                         R"(","tokens":)" + std::to_string(n) + "}]}";
                auto res = raw.Post("/usage", body, "application/json");
                if (!res || res->status != 200)
                    break;
                lastAck = n;
            }
        });
        QThread::msleep(QRandomGenerator::global()->bounded(20, 120));
        server.kill();
        stop = true;
        uploader.join();
        acknowledged = lastAck;
        server.start();
        httplib::Client raw("127.0.0.1", server.port());
        auto res = raw.Get(("/leaderboard/" + id + "?timeframe=Month").c_str());
        ASSERT_TRUE(res && res->status == 200);
        const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).array();
        const qint64 stored = rows.at(0).toObject().value("totalTokens").toInteger() - 1; // the other computer's 1
        // The one in flight at the kill may or may not have been written.
        ASSERT_GE(stored, acknowledged) << "round " << round;
        ASSERT_LE(stored, acknowledged + 1) << "round " << round;
        acknowledged = stored;
    }
    std::cout << "kills=" << kills << " last acknowledged upload=" << acknowledged << std::endl;
    EXPECT_GT(acknowledged, kills);
}

// A unit's environment file writes flags as --flag=value; --version names the build.
TEST(ServerFlags, EqualsFormAndVersion) {
    ServerProcess server({}, {"--cache-mib=8", "--max-pending=5"});
    httplib::Client raw("127.0.0.1", server.port());
    auto res = raw.Get("/healthz");
    EXPECT_TRUE(res && res->status == 200);

    const struct {
        QStringList arguments;
        int exitCode;
        const char* output;
    } cases[] = {
        {{"--version"}, 0, "burnboard-server "},
        {{"--cache-mib=many"}, 2, "burnboard-server: --cache-mib needs a whole number"},
        {{"--unknown=1"}, 2, "Usage: burnboard-server"},
        {{"--public-url=http://board.example.org/api"}, 2, "burnboard-server: --public-url needs an https://"},
        // No request could ever wait, so every one was told to retry.
        {{"--max-waiting=0"}, 2, "burnboard-server: --max-waiting needs a whole number from 1 "},
        // A name was taken as it stood and matched no connection: it trusted nobody.
        {{"--trust-proxy=localhost"}, 2, "burnboard-server: --trust-proxy needs the proxy's IP address"},
        {{"--trust-proxy=10.0.0.300"}, 2, "burnboard-server: --trust-proxy needs the proxy's IP address"},
    };
    for (const auto& c : cases) {
        QProcess process;
        process.start(QStringLiteral(BURNBOARD_SERVER), c.arguments);
        ASSERT_TRUE(process.waitForFinished(10'000));
        EXPECT_EQ(process.exitCode(), c.exitCode) << c.arguments.join(' ').toStdString();
        const QByteArray output = process.readAllStandardOutput() + process.readAllStandardError();
        EXPECT_TRUE(output.startsWith(c.output)) << output.constData();
    }
}

// With SO_REUSEPORT, the library's default, a second server on a busy port said "listening"
// and the kernel split the clients between two databases.
TEST(ServerFlags, ASecondServerOnABusyPortRefusesToStart) {
    ServerProcess first;
    QTemporaryDir dir;
    QProcess second;
    second.start(QStringLiteral(BURNBOARD_SERVER),
                 {"--listen", QStringLiteral("127.0.0.1:%1").arg(first.port()), "--db", dir.filePath("other.sqlite3")});
    ASSERT_TRUE(second.waitForFinished(10'000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(second.readAllStandardError().trimmed(),
              QStringLiteral("burnboard-server: cannot listen on 127.0.0.1:%1: address in use").arg(first.port()));
}

namespace {
mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << qPrintable(path);
    return st.st_mode & 07777;
}
} // namespace

// The database holds every user's id and the alias secret.
TEST(ServerFiles, TheDatabaseIsTheOwnersAloneWhateverTheUmask) {
    if (burnboard::test::TestDatabase::postgres())
        GTEST_SKIP() << "PostgreSQL keeps its files itself";
    for (const mode_t mask : {mode_t(022), mode_t(0)}) {
        SCOPED_TRACE(mask);
        const mode_t old = ::umask(mask); // the server inherits it
        QTemporaryDir dir;
        const QString folder = dir.filePath("made/data");
        const QString db = folder + "/leaderboard.sqlite3";
        {
            ServerProcess server(db);
            EXPECT_EQ(modeOf(dir.filePath("made")), 0700u) << "a folder made on the way";
            EXPECT_EQ(modeOf(folder), 0700u);
            EXPECT_EQ(modeOf(db), 0600u) << "after start";
            QNetworkAccessManager network;
            SyncClient client(&network);
            const UserProfile ana = await(client.upsertUser(person("ana", "AAAAAAAA"), server.url()));
            await(client.uploadAggregates(ana, usage(1, 2, 3, QDateTime::currentDateTimeUtc()), server.url()));
            for (const char* suffix : {"", "-wal", "-shm"})
                EXPECT_EQ(modeOf(db + suffix), 0600u) << "after writes: " << suffix;
        }
        // Wider rights from an older version are narrowed at the next start.
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        ::chmod(QFile::encodeName(db).constData(), 0644);
        {
            ServerProcess server(db);
            EXPECT_EQ(modeOf(folder), 0700u);
            EXPECT_EQ(modeOf(db), 0600u);
        }
        // A folder shared with other files keeps its rights; the database's files do not.
        QFile other(folder + "/notes.txt");
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.close();
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        ::chmod(QFile::encodeName(db).constData(), 0644);
        {
            ServerProcess server(db);
            EXPECT_EQ(modeOf(folder), 0755u);
            EXPECT_EQ(modeOf(db), 0600u);
        }
        // A symbolic link in the database's place is not followed to narrow what it points at.
        const QString target = dir.filePath("shared.sqlite3");
        QFile shared(target);
        ASSERT_TRUE(shared.open(QIODevice::WriteOnly));
        shared.close();
        ::chmod(QFile::encodeName(target).constData(), 0644);
        QDir().mkpath(dir.filePath("linked"));
        const QString link = dir.filePath("linked/leaderboard.sqlite3");
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
        {
            ServerProcess server(link);
            EXPECT_EQ(modeOf(target), 0644u);
        }
        ::umask(old);
    }
}

namespace {

// One raw request on a connection of its own, and then a second on the same connection when
// given; everything the server answered before it closed.
std::string rawExchange(int port, const std::string& request) {
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", static_cast<quint16>(port));
    if (!socket.waitForConnected(5000))
        return "no connection";
    socket.write(request.data(), static_cast<qint64>(request.size()));
    std::string answer;
    while (socket.waitForReadyRead(1500))
        answer += socket.readAll().toStdString();
    return answer;
}

} // namespace

// Small holes a client could use: each is refused with a sentence, or reads as the proxy meant.
TEST(ServerInput, WhatAClientCouldSlipPastIsRefused) {
    ServerProcess server({}, {"--trust-proxy", "127.0.0.1", "--accounts-per-hour", "1"});
    const std::string id = "0A7E3F00-1111-4222-8333-444455556666";
    httplib::Client raw("127.0.0.1", server.port());
    const auto post = [&](const std::string& path, const std::string& body, const httplib::Headers& headers = {}) {
        auto res = raw.Post(path, headers, body, "application/json");
        return res ? res->status : -1;
    };
    const std::string user = R"({"userId":")" + id + R"(","handle":"ana","inviteCode":"AAAAAAAA"})";
    // The client writes the first X-Forwarded-For line, the proxy the last.
    ASSERT_EQ(post("/users", user, {{"X-Forwarded-For", "10.0.0.1"}, {"X-Forwarded-For", "10.0.0.9"}}), 200);
    const auto another = [&](const char* code) {
        return R"({"userId":")" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() +
               R"(","handle":"bo","inviteCode":")" + code + R"("})";
    };
    EXPECT_EQ(post("/users", another("BBBBBBBB"), {{"X-Forwarded-For", "10.0.0.1"}, {"X-Forwarded-For", "10.0.0.10"}}),
              200)
        << "another client, whatever it wrote first";
    EXPECT_EQ(post("/users", another("CCCCCCCC"), {{"X-Forwarded-For", "10.0.0.2"}, {"X-Forwarded-For", "10.0.0.9"}}),
              429)
        << "the same client, whatever it wrote first";

    const std::string month = json::dateText(QDateTime::currentDateTimeUtc()).toStdString();
    const auto upload = [&](const std::string& userId, const std::string& start, qint64 tokens) {
        return R"({"userId":")" + userId +
               R"(","handle":"ana","aggregates":[{"app":"Codex","timeframe":"Month",)"
               R"("periodStart":")" +
               start + R"(","tokens":)" + std::to_string(tokens) + "}]}";
    };
    const struct {
        const char* what;
        std::string path, body;
        int status;
    } refused[] = {
        {"a period that starts in the year 9999", "/usage", upload(id, "9999-12-31T00:00:00Z", 5), 400},
        {"the nil UUID as a user", "/users",
         R"({"userId":"00000000-0000-0000-0000-000000000000","handle":"nil","inviteCode":"NNNNNNNN"})", 400},
        {"the nil UUID as an asker", "/friends/request",
         R"({"fromUserId":"00000000-0000-0000-0000-000000000000","handleOrInviteCode":"ana"})", 400},
    };
    for (const auto& c : refused)
        EXPECT_EQ(post(c.path, c.body), c.status) << c.what;

    // Two lengths could be read one way here and another by a proxy: refused, and the rest of
    // the connection is not read as a request of its own.
    const std::string smuggled =
        "POST /usage HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
        "Content-Length: 2\r\nContent-Length: 40\r\n\r\n{}GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string answer = rawExchange(server.port(), smuggled);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 400") << answer;
    EXPECT_EQ(answer.find("HTTP/1.1 200"), std::string::npos) << answer;

    // Totals sent again unchanged are no write: the boards cached stay. A change made behind
    // the server's back shows whether the board was built again.
    ASSERT_EQ(post("/usage", upload(id, month, 100)), 200);
    const std::string board = "/leaderboard/" + id + "?timeframe=Month";
    const auto shown = [&] {
        auto res = raw.Get(board);
        return res ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body))
                         .array()
                         .at(0)
                         .toObject()
                         .value("totalTokens")
                         .toInteger()
                   : -1;
    };
    ASSERT_EQ(shown(), 100);
    {
        auto opened = burnboard::server::Database::open(server.database().toStdString());
        opened->exec("UPDATE aggregates SET tokens = 7");
    }
    ASSERT_EQ(post("/usage", upload(id, month, 100)), 200);
    EXPECT_EQ(shown(), 100) << "the same totals again outdated the cached board";
    ASSERT_EQ(post("/usage", upload(id, month, 101)), 200);
    EXPECT_EQ(shown(), 101);
}

// libpq quotes the part of a URI it cannot read, which may be the password.
TEST(ServerFlags, ADatabaseURIThatCannotBeReadNeverShowsItsPassword) {
    for (const char* uri : {"postgresql://bob:s3cr%zzet@127.0.0.1:1/db", "postgresql://bob:s3cret@[::1/db",
                            "postgresql://bob:s3cret@127.0.0.1:1/db?sslmode=bogus"}) {
        QProcess process;
        process.start(QStringLiteral(BURNBOARD_SERVER), {"--listen", "127.0.0.1:1", "--db", uri});
        ASSERT_TRUE(process.waitForFinished(30'000));
        const QByteArray output = process.readAllStandardOutput() + process.readAllStandardError();
        EXPECT_NE(process.exitCode(), 0) << uri;
        EXPECT_FALSE(output.contains("s3cr")) << output.constData();
        EXPECT_TRUE(output.contains("cannot connect")) << output.constData();
        // libpq's message runs over lines (a hint, the address tried); a log line is one.
        for (const QByteArray& line : output.trimmed().split('\n'))
            EXPECT_TRUE(line.startsWith("burnboard-server: ")) << output.constData();
    }
}

// Assistants this version does not read pass through: a newer app's upload is stored and shown
// on friends' boards by name, and only the number of them is bounded.
TEST_F(Server, AssistantsANewerAppReadsAreKeptByName) {
    const UserProfile ana = await(client.upsertUser(person("ana", "AAAAAAAA"), url()));
    httplib::Client raw("127.0.0.1", server.port());
    raw.set_bearer_token_auth(client.computerKey(ana.id)->key.toStdString());
    const std::string start = json::dateText(QDateTime::currentDateTimeUtc()).toStdString();
    const auto upload = [&](int assistants) {
        std::string list;
        for (int i = 0; i < assistants; ++i) {
            const std::string name = i == 0 ? "Qwen Code" : "Agent " + std::to_string(i);
            list += std::string(i ? "," : "") + R"({"app":")" + name + R"(","timeframe":"Today","periodStart":")" +
                    start + R"(","tokens":)" + std::to_string(100 + i) + "}";
        }
        const auto res = raw.Post("/usage",
                                  R"({"userId":")" + json::uuidText(ana.id).toStdString() +
                                      R"(","handle":"ana","aggregates":[)" + list + "]}",
                                  "application/json");
        return res ? res->status : -1;
    };
    EXPECT_EQ(upload(17), 400) << "seventeen assistants in one upload";
    EXPECT_EQ(upload(1), 200);
    const auto board = await(client.fetchLeaderboard(ana, Timeframe::today, url()));
    ASSERT_EQ(board.size(), 1u);
    const auto qwen = CodingApp::named(u"Qwen Code");
    ASSERT_TRUE(qwen);
    ASSERT_EQ(board[0].breakdown.count(*qwen), 1u);
    EXPECT_EQ(board[0].breakdown.at(*qwen), 100);
}
