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

// Each computer sends its own totals: a friend sees the sum per assistant. The totals of a
// profile's only computer from before (sent without an id) are that computer's, taken over
// by its first upload with one, never added to it.
TEST_F(Devices, EachComputerSendsItsOwnAndFriendsSeeTheSum) {
    const auto [ana, bo] = friends();
    await(client.uploadAggregates(ana, today(1000, 10, midnight), url()));
    EXPECT_EQ(anaSeenBy(bo), std::make_pair(qint64(1010), qint64(1000)));
    const ThisComputer laptop{QUuid::createUuid(), "laptop"}, desktop{QUuid::createUuid(), "desk"};
    await(client.uploadAggregates(ana, today(1000, 10, midnight), url(), laptop));
    EXPECT_EQ(anaSeenBy(bo), std::make_pair(qint64(1010), qint64(1000))) << "the earlier totals were the laptop's";
    await(client.uploadAggregates(ana, today(300, 0, midnight), url(), desktop));
    EXPECT_EQ(anaSeenBy(bo), std::make_pair(qint64(1310), qint64(1300)));
    // A computer's upload replaces its own figures only.
    await(client.uploadAggregates(ana, today(1500, 10, midnight), url(), laptop));
    EXPECT_EQ(anaSeenBy(bo), std::make_pair(qint64(1810), qint64(1800)));
    // An old period of one computer counts no more; the other's still does.
    await(client.uploadAggregates(ana, today(900, 0, midnight.addDays(-2)), url(), desktop));
    EXPECT_EQ(anaSeenBy(bo).first, 1510);

    const auto named = [](const std::vector<ProfileComputer>& list, const QUuid& id) {
        for (const ProfileComputer& computer : list)
            if (computer.id == id)
                return computer;
        return ProfileComputer{};
    };
    const auto computers = await(client.fetchComputers(ana, url()));
    ASSERT_EQ(computers.size(), 2u);
    EXPECT_EQ(named(computers, desktop.id).name, "desk");
    EXPECT_LE(std::abs(named(computers, desktop.id).lastUploadAt.secsTo(QDateTime::currentDateTimeUtc())), 5);
    EXPECT_EQ(named(await(client.renameComputer(ana, laptop.id, "  Work laptop ", url())), laptop.id).name,
              "Work laptop");
    EXPECT_EQ(await(client.fetchComputers(bo, url())).size(), 0u) << "another user's computers are not bo's";
}

// Removing a computer drops its share at once; its later uploads are refused with a sentence
// it can show, and nobody else can remove or rename a profile's computer.
TEST_F(Devices, ARemovedComputerLeavesTheSumAndIsRefused) {
    const auto [ana, bo] = friends();
    const ThisComputer laptop{QUuid::createUuid(), "laptop"}, desktop{QUuid::createUuid(), "desk"};
    await(client.uploadAggregates(ana, today(1000, 0, midnight), url(), laptop));
    await(client.uploadAggregates(ana, today(200, 0, midnight), url(), desktop));
    EXPECT_EQ(anaSeenBy(bo).first, 1200);
    EXPECT_EQ(errorOf(client.removeComputer(bo, desktop.id, url())), "This profile has no such computer.");
    EXPECT_EQ(errorOf(client.renameComputer(bo, desktop.id, "mine", url())), "This profile has no such computer.");
    const auto left = await(client.removeComputer(ana, desktop.id, url()));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, laptop.id);
    EXPECT_EQ(anaSeenBy(bo).first, 1000);
    EXPECT_EQ(errorOf(client.uploadAggregates(ana, today(200, 0, midnight), url(), desktop)),
              "This computer was removed from your profile on another computer. To count it again, add it with a "
              "code from a computer that still has the profile.");
    EXPECT_EQ(anaSeenBy(bo).first, 1000);
    EXPECT_EQ(errorOf(client.removeComputer(ana, desktop.id, url())), "This profile has no such computer.");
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
