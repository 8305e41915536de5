// One profile on several computers, against the real server and through the app's client.
#include "ClientError.h"
#include "LeaderboardService.h"
#include "RequestFields.h"
#include "model/JsonFields.h"
#include "support/Await.h"
#include "support/ServerProcess.h"
#include "support/TestDatabase.h"
#include "sync/SyncClient.h"

#include <QJsonArray>
#include <QNetworkAccessManager>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace burnboard;
using burnboard::test::await;
using burnboard::test::errorOf;
using burnboard::test::ServerProcess;
using burnboard::test::TestDatabase;

namespace {

UserProfile person(const QString& handle, const QString& code) {
    return {QUuid::createUuid(), handle, code, std::nullopt, QDateTime::currentDateTimeUtc()};
}

std::vector<TokenAggregate> today(qint64 claude, qint64 codex, const QDateTime& start) {
    return {{CodingApp::claudeCode, Timeframe::today, start, claude},
            {CodingApp::codex, Timeframe::today, start, codex}};
}

class Devices : public testing::Test {
protected:
    ServerProcess server;
    QNetworkAccessManager network;
    SyncClient client{&network};
    QString url() const { return server.url(); }
    const QDateTime midnight = QDateTime(QDate::currentDate(), QTime(0, 0)).toUTC();

    // ana and bo, friends.
    std::pair<UserProfile, UserProfile> friends() {
        const UserProfile ana = await(client.upsertUser(person("ana", "AAAAAAAA"), url()));
        const UserProfile bo = await(client.upsertUser(person("bo", "BBBBBBBB"), url()));
        await(client.sendFriendRequest(bo, "ana", url()));
        const auto asked = await(client.fetchFriends(ana, url()));
        await(client.respondToRequest(ana, asked.at(0).id, FriendRequestStatus::accepted, url()));
        return {ana, bo};
    }
    // ana's row on bo's board: her total and her Claude Code share.
    std::pair<qint64, qint64> anaSeenBy(const UserProfile& bo) {
        for (const LeaderboardRow& row : await(client.fetchLeaderboard(bo, Timeframe::today, url())))
            if (row.handle == "ana")
                return {row.totalTokens,
                        row.breakdown.count(CodingApp::claudeCode) ? row.breakdown.at(CodingApp::claudeCode) : 0};
        ADD_FAILURE() << "ana is not on bo's board";
        return {};
    }
};

} // namespace

// The answer's status and reason for a request, or 200 with no reason.
template <typename Task> std::pair<int, QString> refusal(Task&& task) {
    try {
        await(std::forward<Task>(task));
    } catch (const SyncError& error) {
        return {error.httpStatus(), error.reason()};
    }
    return {200, {}};
}

// Each computer sends its own totals: a friend sees the sum per assistant. A computer added with
// a code has a key of its own; the list shows each computer its own id and the others under ids
// that name them in this profile only.
TEST_F(Devices, EachComputerSendsItsOwnAndFriendsSeeTheSum) {
    const auto [ana, bo] = friends();
    await(client.uploadAggregates(ana, today(1000, 10, midnight), url()));
    EXPECT_EQ(anaSeenBy(bo), std::make_pair(qint64(1010), qint64(1000)));
    SyncClient desk{&network};
    const TransferCode code = await(client.createTransferCode(ana, url()));
    EXPECT_EQ(await(desk.redeemTransferCode(code.code, url(), std::nullopt, "desk")).id, ana.id);
    await(desk.uploadAggregates(ana, today(300, 0, midnight), url()));
    EXPECT_EQ(anaSeenBy(bo), std::make_pair(qint64(1310), qint64(1300)));
    // A computer's upload replaces its own figures only.
    await(client.uploadAggregates(ana, today(1500, 10, midnight), url()));
    EXPECT_EQ(anaSeenBy(bo), std::make_pair(qint64(1810), qint64(1800)));
    // An old period of one computer counts no more; the other's still does.
    await(desk.uploadAggregates(ana, today(900, 0, midnight.addDays(-2)), url()));
    EXPECT_EQ(anaSeenBy(bo).first, 1510);

    const QUuid first = client.computerKey(ana.id)->device, second = desk.computerKey(ana.id)->device;
    const auto computers = await(client.fetchComputers(ana, url()));
    ASSERT_EQ(computers.size(), 2u);
    const auto deskSeen = std::find_if(computers.begin(), computers.end(),
                                       [&](const ProfileComputer& computer) { return computer.name == "desk"; });
    ASSERT_NE(deskSeen, computers.end());
    EXPECT_NE(deskSeen->id, second) << "another computer's own id stays with it";
    EXPECT_LE(std::abs(deskSeen->lastUploadAt.secsTo(QDateTime::currentDateTimeUtc())), 5);
    const auto renamed = await(client.renameComputer(ana, deskSeen->id, "  Work desk ", url()));
    EXPECT_TRUE(std::any_of(renamed.begin(), renamed.end(),
                            [](const ProfileComputer& computer) { return computer.name == "Work desk"; }));
    const auto fromDesk = await(desk.fetchComputers(ana, url()));
    EXPECT_TRUE(std::any_of(fromDesk.begin(), fromDesk.end(),
                            [&](const ProfileComputer& computer) { return computer.id == second; }));
    EXPECT_FALSE(std::any_of(fromDesk.begin(), fromDesk.end(),
                             [&](const ProfileComputer& computer) { return computer.id == first; }));
    const auto bosOwn = await(client.fetchComputers(bo, url()));
    ASSERT_EQ(bosOwn.size(), 1u) << "another user's computers are not bo's";
    EXPECT_EQ(bosOwn[0].id, client.computerKey(bo.id)->device);
}

// The user id was the only credential: a computer removed on another one went on uploading
// without an id or under a fresh one, made codes, accepted friends and removed the computers
// that removed it. Its key now opens nothing, whatever it asks.
TEST_F(Devices, ARemovedComputerIsRefusedWhateverItAsks) {
    const auto [ana, bo] = friends();
    SyncClient laptop{&network};
    await(laptop.redeemTransferCode(await(client.createTransferCode(ana, url())).code, url()));
    await(client.uploadAggregates(ana, today(1000, 0, midnight), url()));
    await(laptop.uploadAggregates(ana, today(200, 0, midnight), url()));
    EXPECT_EQ(anaSeenBy(bo).first, 1200);
    const QUuid laptopId = laptop.computerKey(ana.id)->device;
    QUuid laptopSeen;
    for (const ProfileComputer& computer : await(client.fetchComputers(ana, url())))
        if (computer.id != client.computerKey(ana.id)->device)
            laptopSeen = computer.id;
    EXPECT_EQ(refusal(client.removeComputer(bo, laptopSeen, url())).first, 404) << "not bo's to remove";
    EXPECT_EQ(await(client.removeComputer(ana, laptopSeen, url())).size(), 1u);
    EXPECT_EQ(anaSeenBy(bo).first, 1000) << "its share left the board";

    // cy asks ana, so that the laptop has a request to answer.
    const UserProfile cy = await(client.upsertUser(person("cy", "CCCCCCCC"), url()));
    await(client.sendFriendRequest(cy, "ana", url()));
    const auto cyOf = [](const std::vector<SyncedFriend>& list) {
        return *std::find_if(list.begin(), list.end(), [](const SyncedFriend& f) { return f.handle == "cy"; });
    };
    const QUuid cyAlias = cyOf(await(client.fetchFriends(ana, url()))).id;
    const std::pair<int, QString> removed{403, QStringLiteral("computerRemoved")};
    const struct {
        const char* what;
        std::function<std::pair<int, QString>()> ask;
    } cases[] = {
        {"an upload with its id",
         [&] {
             return refusal(
                 laptop.uploadAggregates(ana, today(5000, 0, midnight), url(), ThisComputer{laptopId, "laptop"}));
         }},
        {"an upload without an id",
         [&] { return refusal(laptop.uploadAggregates(ana, today(5000, 0, midnight), url())); }},
        {"an upload with a fresh id",
         [&] {
             return refusal(laptop.uploadAggregates(ana, today(5000, 0, midnight), url(),
                                                    ThisComputer{QUuid::createUuid(), "new"}));
         }},
        {"registration", [&] { return refusal(laptop.upsertUser(ana, url())); }},
        {"a friend request", [&] { return refusal(laptop.sendFriendRequest(ana, "bo", url())); }},
        {"an answer to one",
         [&] { return refusal(laptop.respondToRequest(ana, cyAlias, FriendRequestStatus::accepted, url())); }},
        {"removing a friend", [&] { return refusal(laptop.removeFriend(ana, cyAlias, url())); }},
        {"the friend list", [&] { return refusal(laptop.fetchFriends(ana, url())); }},
        {"a code for another computer", [&] { return refusal(laptop.createTransferCode(ana, url())); }},
        {"the list of computers", [&] { return refusal(laptop.fetchComputers(ana, url())); }},
        {"renaming a computer",
         [&] { return refusal(laptop.renameComputer(ana, client.computerKey(ana.id)->device, "mine", url())); }},
        {"removing a computer",
         [&] { return refusal(laptop.removeComputer(ana, client.computerKey(ana.id)->device, url())); }},
        {"the board", [&] { return refusal(laptop.fetchLeaderboard(ana, Timeframe::today, url())); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.ask(), removed) << c.what;
    // Without any key the profile refuses as well, in other words.
    SyncClient keyless{&network};
    keyless.setMakesKeys(false);
    EXPECT_EQ(refusal(keyless.uploadAggregates(ana, today(5000, 0, midnight), url())),
              std::make_pair(401, QStringLiteral("keyRequired")));
    EXPECT_EQ(refusal(keyless.fetchLeaderboard(ana, Timeframe::today, url())).first, 401);

    EXPECT_EQ(anaSeenBy(bo).first, 1000);
    EXPECT_EQ(await(client.fetchComputers(ana, url())).size(), 1u) << "the kept computer is still there";
    EXPECT_EQ(cyOf(await(client.fetchFriends(ana, url()))).status, FriendRequestStatus::pending)
        << "cy's request was not answered";
}

// A code brings the whole profile (id, handle, invite code, picture) once; used, unknown or
// past its ten minutes it brings nothing. The database keeps no code as it was shown.
TEST(DevicesCodes, ACodeBringsTheProfileOnceAndOnlyWhileItIsGood) {
    TestDatabase database;
    qint64 now = 1'800'000'000;
    server::LeaderboardService service(database.path(), {}, [&] { return now; });
    const QString id = json::uuidText(QUuid::createUuid());
    service.upsertUser(QJsonObject{{"userId", id},
                                   {"handle", "ana"},
                                   {"inviteCode", "AAAA2345"},
                                   {"avatarDataURL", "data:image/jpeg;base64,AAAA"}});
    const auto redeem = [&](const QString& code, const std::string& from = "10.0.0.1") -> std::optional<QJsonObject> {
        try {
            return service.redeemTransferCode(QJsonObject{{"code", code}}, from);
        } catch (const server::ClientError& error) {
            EXPECT_EQ(error.status(), 404) << error.message().toStdString();
            return std::nullopt;
        }
    };
    const QString code = service.createTransferCode(QJsonObject{{"userId", id}}).value("code").toString();
    ASSERT_EQ(code.size(), 9);
    EXPECT_EQ(code[4], '-');
    // Typed as heard: small letters, no dash, spaces.
    const auto profile = redeem(" " + code.left(4).toLower() + " " + code.mid(5) + " ");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->value("id").toString(), id);
    EXPECT_EQ(profile->value("handle").toString(), "ana");
    EXPECT_EQ(profile->value("inviteCode").toString(), "AAAA2345");
    EXPECT_EQ(profile->value("avatarDataURL").toString(), "data:image/jpeg;base64,AAAA");
    EXPECT_FALSE(redeem(code)) << "used once";

    const QString late = service.createTransferCode(QJsonObject{{"userId", id}}).value("code").toString();
    now += server::LeaderboardService::transferCodeSeconds;
    EXPECT_FALSE(redeem(late, "10.0.0.2")) << "ten minutes on";
    const QString first = service.createTransferCode(QJsonObject{{"userId", id}}).value("code").toString();
    const QString second = service.createTransferCode(QJsonObject{{"userId", id}}).value("code").toString();
    EXPECT_FALSE(redeem(first, "10.0.0.2")) << "a new code replaces the one before";
    EXPECT_TRUE(redeem(second, "10.0.0.2"));

    // Guessing: ten tries an hour from one address, right or wrong.
    int refused = 0;
    for (int i = 0; i < 12; ++i) {
        try {
            service.redeemTransferCode(QJsonObject{{"code", "ZZZZ-ZZZZ"}}, "10.0.0.3");
        } catch (const server::ClientError& error) {
            refused += error.status() == 429;
        }
    }
    EXPECT_EQ(refused, 2);
}

// A profile from before keys goes on as it was until one of its computers takes a key. Then
// each of its computers takes its own by its id, which only it knows (the list shows aliases),
// and nobody holding just the user id can take one, or act without one.
TEST(DevicesKeys, AProfileFromBeforeKeysGivesEachOfItsComputersTheirOwn) {
    TestDatabase database;
    server::LeaderboardService service(database.path());
    const QString id = json::uuidText(QUuid::createUuid());
    const QString laptop = json::uuidText(QUuid::createUuid()), desk = json::uuidText(QUuid::createUuid());
    const QJsonObject profile{{"userId", id}, {"handle", "ana"}, {"inviteCode", "AAAA2345"}};
    service.upsertUser(profile); // as an app from before keys registers
    const auto upload = [&](const QString& device, const QString& key) {
        return service.uploadAggregates(
            QJsonObject{{"userId", id}, {"handle", "ana"}, {"deviceId", device}, {"aggregates", QJsonArray{}}}, key);
    };
    upload(laptop, {});
    upload(desk, {});
    const QJsonArray listed = service.devices(id);
    ASSERT_EQ(listed.size(), 2);
    for (const QJsonValue& computer : listed)
        EXPECT_NE(computer["deviceId"].toString(), laptop) << "a list shows no computer's own id to others";

    const auto offer = [&](const QString& device, const QString& key, const QString& header = {}) {
        QJsonObject body = profile;
        body.insert("computerKey", key);
        body.insert("deviceId", device);
        try {
            return service.upsertUser(body, {}, header).value("keyAccepted").toBool() ? 200 : 0;
        } catch (const server::ClientError& error) {
            return error.status();
        }
    };
    const QString laptopKey = ComputerKey::make(), deskKey = ComputerKey::make(), thiefKey = ComputerKey::make();
    EXPECT_EQ(offer(laptop, laptopKey), 200) << "its own computer";
    EXPECT_EQ(offer(laptop, laptopKey), 200) << "asked again with the same key";
    const struct {
        const char* what;
        QString device, key;
    } thefts[] = {
        {"a new computer, now that one has a key", json::uuidText(QUuid::createUuid()), thiefKey},
        {"the laptop, under another key", laptop, thiefKey},
        {"a computer by the id the list shows", listed[0]["deviceId"].toString(), thiefKey},
        {"the other, by the id the list shows", listed[1]["deviceId"].toString(), thiefKey},
    };
    for (const auto& t : thefts)
        EXPECT_EQ(offer(t.device, t.key), 403) << t.what;
    EXPECT_EQ(offer(desk, deskKey), 200) << "the other computer, by its own id";
    const auto status = [](auto&& request) {
        try {
            request();
            return 200;
        } catch (const server::ClientError& error) {
            return error.status();
        }
    };
    EXPECT_EQ(status([&] { upload(laptop, {}); }), 401) << "nothing acts without a key any more";
    EXPECT_EQ(status([&] { service.friends(id); }), 401);
    EXPECT_EQ(status([&] { upload(laptop, laptopKey); }), 200);
    EXPECT_EQ(status([&] { upload(laptop, deskKey); }), 403) << "one computer's key is not another's";
    EXPECT_EQ(status([&] { service.friends(id, thiefKey); }), 401) << "a key the server never took";
    EXPECT_EQ(status([&] { service.friends(id, deskKey); }), 200);
}

// A profile from before keys whose computer never sent an id (or never uploaded) is taken by the
// first computer that offers a key; after that, by nobody else.
TEST(DevicesKeys, AProfileWithoutNamedComputersIsTakenOnce) {
    TestDatabase database;
    server::LeaderboardService service(database.path());
    const QString id = json::uuidText(QUuid::createUuid());
    const QJsonObject profile{{"userId", id}, {"handle", "ana"}, {"inviteCode", "AAAA2345"}};
    service.upsertUser(profile);
    const auto offer = [&](const QString& key) {
        QJsonObject body = profile;
        body.insert("computerKey", key);
        body.insert("deviceId", json::uuidText(QUuid::createUuid()));
        try {
            service.upsertUser(body, {}, key);
            return 200;
        } catch (const server::ClientError& error) {
            return error.status();
        }
    };
    EXPECT_EQ(offer(ComputerKey::make()), 200);
    EXPECT_EQ(offer(ComputerKey::make()), 403);
}

// Emoji (two UTF-16 units each) were refused while a line separator passed.
TEST(DeviceNames, PrintableTextIncludingEmojiWithoutSeparatorsOrControls) {
    const struct {
        const char* what;
        QString name;
        std::optional<QString> kept;
    } cases[] = {
        {"plain", QStringLiteral("  Ana's laptop "), QStringLiteral("Ana's laptop")},
        {"accents and CJK", QStringLiteral("Ordinateur de Zoë 電腦"), QStringLiteral("Ordinateur de Zoë 電腦")},
        {"an emoji", QStringLiteral("Desk 🖥️"), QStringLiteral("Desk 🖥️")},
        {"a line separator", QStringLiteral("Desk\u2028two"), std::nullopt},
        {"a paragraph separator", QStringLiteral("Desk\u2029two"), std::nullopt},
        {"a newline", QStringLiteral("Desk\ntwo"), std::nullopt},
        {"a lone surrogate", QStringLiteral("Desk ") + QChar(0xD83D), std::nullopt},
        {"empty after trimming", QStringLiteral("   "), std::nullopt},
        {"longer than 64", QString(65, QLatin1Char('x')), std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<QString> kept;
        try {
            kept = server::fields::requireDeviceName(c.name);
        } catch (const server::ClientError&) {
        }
        EXPECT_EQ(kept, c.kept) << c.what;
    }
}
