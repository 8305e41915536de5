#include "state/AppState.h"
#include "model/DecodingError.h"
#include "model/JsonFields.h"
#include "sources/CursorUsageAdapter.h"
#include "sources/LocalLogAdapters.h"
#include "state/AvatarImageData.h"
#include "state/DemoDataProvider.h"
#include "storage/KeychainStore.h"
#include "support/Await.h"
#include "support/HttpTestServer.h"
#include "support/ServerProcess.h"
#include "support/StateFixture.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QThread>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/stat.h>

using namespace burnboard;
using burnboard::test::await;
using burnboard::test::Home;
using burnboard::test::HttpTestServer;
using burnboard::test::ServerProcess;
using burnboard::test::settle;
using burnboard::test::StateFixture;
using burnboard::test::TempDir;
using burnboard::test::utcMonday;

namespace {

template <typename Events> qint64 tokensOf(const Events& events) {
    qint64 sum = 0;
    for (const auto& e : events)
        sum += e.tokens;
    return sum;
}

// A backend stand-in that registers "ana" with the given creation date and answers the
// friends' list with `friends`.
std::function<HttpTestServer::Answer(const HttpTestServer::Request&)> backendFor(const char* createdAt,
                                                                                 const char* friends = "[]") {
    return [createdAt, friends](const HttpTestServer::Request& r) {
        if (r.path == "/users")
            return HttpTestServer::Answer{200,
                                          std::string(R"({"id":"0A7E3F00-1111-4222-8333-444455556666","handle":"ana",)"
                                                      R"("inviteCode":"AAAAAAAA","createdAt":")") +
                                              createdAt + "\"}"};
        if (r.path == "/usage")
            return HttpTestServer::Answer{200, "{}"};
        if (r.path.rfind("/friends/", 0) == 0)
            return HttpTestServer::Answer{200, friends};
        return HttpTestServer::Answer{200, "[]"};
    };
}

} // namespace

TEST(AppState, FirstStartWritesNothing) {
    StateFixture f;
    f.start();
    const AppState& s = *f.state;
    EXPECT_FALSE(s.profile());
    EXPECT_TRUE(s.demoMode());
    EXPECT_EQ(s.enabledApps().size(), allCodingApps.size());
    EXPECT_EQ(s.syncStatus(), "Local only");
    EXPECT_TRUE(s.leaderboardRows().empty());
    EXPECT_FALSE(QFile::exists(f.home.stateFolder() + "/state.json"));
    EXPECT_TRUE(s.currentMenuBarEntries().empty());
}

// The address the README serves on was replaced by the default at every start, so a user who
// followed it lost their server at the next launch.
TEST(AppState, ALocalServerAddressSurvivesARestart) {
    for (const QString& stored :
         {QString("http://127.0.0.1:8787"), QString("http://127.0.0.1:8787/"), QString("http://localhost:8787/api")}) {
        Home home;
        AppData data = AppData::empty();
        data.backendURL = stored;
        home.store()->save(data);
        AppState::Seams seams;
        seams.store = home.store();
        {
            AppState state(std::move(seams));
            EXPECT_EQ(state.backendURL(), stored);
        }
        EXPECT_EQ(home.store()->load().backendURL, stored) << "and the file still says so";
    }
}

TEST(AppState, HandlesAreNormalised) {
    const struct {
        const char* typed;
        const char* handle;
    } cases[] = {
        {"  Ana Test! ", "anatest"},
        {"José_Ñu-9", "josé_ñu-9"},
        {"Дмитрий 漢字 ٣", "дмитрий漢字٣"},
        {"e\xcc\x81toile", "e\xcc\x81toile"}, // a combining accent stays with its letter
        {"🚀🚀 !!", ""},
        {"a.b@c", "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppState::normalizeHandle(QString::fromUtf8(c.typed)), QString::fromUtf8(c.handle)) << c.typed;

    StateFixture f;
    f.start("http://127.0.0.1:1");
    f.state->createProfile("🚀");
    EXPECT_FALSE(f.state->profile());
    f.state->createProfile("  Ana ");
    ASSERT_TRUE(f.state->profile());
    const QUuid first = f.state->profile()->id;
    f.state->createProfile("Ana");
    EXPECT_NE(f.state->profile()->id, first) << "a new profile, not an update";
}

TEST(AppState, FullRefreshAgainstTheRealServer) {
    ServerProcess server;
    StateFixture f;
    f.home.writeLogs(QDateTime::currentDateTimeUtc().addSecs(-60));
    f.start(server.url());
    f.state->createProfile("Ana");
    f.state->setDemoMode(false);
    settle(*f.state);
    await(f.state->refreshAll());
    const AppState& s = *f.state;
    EXPECT_EQ(s.syncStatus(), "Synced");
    EXPECT_EQ(tokensOf(s.data().usageEvents), 150 + 40) << "Claude Code plus Codex's own turn";
    EXPECT_TRUE(s.data().lastRefreshAt);
    EXPECT_EQ(s.adapterStatuses().size(), allCodingApps.size());
    ASSERT_EQ(s.leaderboardRows().size(), 1u);
    EXPECT_EQ(s.leaderboardRows()[0].totalTokens, 190) << "the user's own row, counted here";
    EXPECT_EQ(s.leaderboardRows()[0].breakdown, (AppTokenMap{{CodingApp::claudeCode, 150}, {CodingApp::codex, 40}}));
    EXPECT_EQ(s.currentRank(), 1);
    EXPECT_EQ(s.aggregatesForSync().size(), 3 * allCodingApps.size());
    settle(*f.state);
    EXPECT_EQ(f.home.store()->load().usageEvents.size(), 2u);

    // The server goes away: the local rows come back.
    server.kill();
    await(f.state->refreshAll());
    EXPECT_TRUE(s.syncStatus().startsWith("Backend offline: ")) << qPrintable(s.syncStatus());
    EXPECT_TRUE(s.syncStatus().contains("refused", Qt::CaseInsensitive)) << qPrintable(s.syncStatus());
    ASSERT_EQ(s.leaderboardRows().size(), 1u);
    EXPECT_EQ(s.leaderboardRows()[0].totalTokens, 190);
    EXPECT_EQ(s.leaderboardRows()[0].rank, 1);
}

// Demo totals were uploaded: a friend's board showed made-up numbers as real ones.
TEST(AppState, SampleFiguresNeverLeaveTheMachine) {
    ServerProcess server;
    StateFixture f;
    f.home.writeLogs(QDateTime::currentDateTimeUtc().addSecs(-60));
    f.start(server.url());
    f.state->createProfile("bob"); // a new installation is in demo mode
    ASSERT_TRUE(f.state->demoMode());
    settle(*f.state);
    await(f.state->refreshAll());
    EXPECT_EQ(f.state->syncStatus(), "Synced");
    EXPECT_GT(f.state->currentTotal(), 1000) << "sample figures on this machine";
    const auto serverTotal = [&] {
        const std::vector<LeaderboardRow> board =
            await(f.client.fetchLeaderboard(*f.state->profile(), Timeframe::today, server.url()));
        for (const LeaderboardRow& row : board)
            if (row.isCurrentUser)
                return row.totalTokens;
        return qint64(-1);
    };
    EXPECT_EQ(serverTotal(), 0) << "none of them on the server";

    f.state->setDemoMode(false);
    settle(*f.state);
    EXPECT_EQ(serverTotal(), 190) << "the real totals, once demo mode is off";
}

TEST(AppState, OneFailingSourceDoesNotStopTheOthers) {
    StateFixture f;
    f.home.writeLogs(QDateTime::currentDateTimeUtc().addSecs(-60));
    f.start("http://127.0.0.1:1");
    f.state->createProfile("ana");
    settle(*f.state);
    // Cursor has a key but its API is unreachable.
    f.state->saveAPIConnection(CodingApp::cursor, "  key_app_state_test  ", " Dev@Team.Example ");
    EXPECT_EQ(f.state->syncStatus(), "Cursor connected");
    EXPECT_FALSE(f.state->demoMode());
    EXPECT_EQ(f.state->apiAccountEmails(), (AppTextMap{{CodingApp::cursor, "dev@team.example"}}));
    EXPECT_TRUE(f.state->apiKeyConnections().at(CodingApp::cursor));
    settle(*f.state);
    await(f.state->refreshUsage());
    EXPECT_TRUE(f.state->syncStatus().startsWith("Aggregate sync failed: ")) << qPrintable(f.state->syncStatus());
    EXPECT_EQ(tokensOf(f.state->data().usageEvents), 190);
    f.state->setAppEnabled(CodingApp::claudeCode, false);
    settle(*f.state);
    EXPECT_EQ(tokensOf(f.state->data().usageEvents), 40) << "a disabled source's events are gone";

    // The key is in the keyring only: not in the state folder, not in a log line.
    bool found = false;
    for (QDirIterator it(f.home.stateFolder(), QDir::Files); it.hasNext();) {
        QFile file(it.next());
        file.open(QIODevice::ReadOnly);
        found = found || file.readAll().contains("key_app_state_test");
    }
    EXPECT_FALSE(found);
    EXPECT_FALSE(f.home.log.join("\n").contains("key_app_state_test"));
    EXPECT_FALSE(f.state->syncStatus().contains("key_app_state_test"));

    // Reset keeps the key.
    f.state->resetLocalProfile();
    EXPECT_FALSE(f.state->profile());
    EXPECT_TRUE(f.state->demoMode());
    EXPECT_TRUE(f.state->apiKeyConnections().at(CodingApp::cursor));
    EXPECT_EQ(ConnectionSecrets::apiKey(CodingApp::cursor), "key_app_state_test");

    f.state->removeAPIConnection(CodingApp::cursor);
    EXPECT_FALSE(f.state->apiKeyConnections().at(CodingApp::cursor));
    EXPECT_EQ(f.state->enabledApps().count(CodingApp::cursor), 1u);
    // A key of spaces changes nothing.
    const QString status = f.state->syncStatus();
    f.state->saveAPIConnection(CodingApp::codex, "   ", std::nullopt);
    EXPECT_EQ(f.state->syncStatus(), status);
    EXPECT_FALSE(ConnectionSecrets::hasAPIKey(CodingApp::codex));
}

TEST(AppState, DemoWeekAndMonthOnTheirFirstDays) {
    const struct {
        const char* now;
        Timeframe same;
    } cases[] = {{"2026-12-14T10:00:00Z", Timeframe::week}, {"2026-12-01T10:00:00Z", Timeframe::month}};
    for (const auto& c : cases) {
        StateFixture f;
        f.clock = QDateTime::fromString(c.now, Qt::ISODate);
        f.start("http://127.0.0.1:1");
        f.state->createProfile("ana");
        settle(*f.state);
        await(f.state->refreshUsage());
        const AppTokenMap today = f.state->breakdown(Timeframe::today);
        EXPECT_EQ(f.state->breakdown(c.same), today) << c.now;
        for (const auto& event : f.state->data().usageEvents)
            EXPECT_EQ(event.sourceDescription, "Demo Mode");
        const auto& rows = f.state->leaderboardRows();
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0].handle, "Wynn Larch");
        EXPECT_TRUE(rows[0].avatarDataURL && rows[0].avatarDataURL->startsWith("data:image/jpeg;base64,"));
        EXPECT_EQ(rows[3].rank, 4);
    }
}

TEST(AppState, DemoLeaderboardForTheMonth) {
    UserProfile profile = UserProfile::make("ana");
    const auto rows = DemoDataProvider::leaderboard(profile, Timeframe::month, {{CodingApp::codex, 300'000}});
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].totalTokens, 1'963'800);
    EXPECT_EQ(rows[1].totalTokens, 1'585'800);
    EXPECT_EQ(rows[2].totalTokens, 1'474'200);
    EXPECT_EQ(rows[0].id, QUuid::fromString(u"00000000-0000-4000-8000-000000000001"));
    EXPECT_TRUE(rows[3].isCurrentUser);
    EXPECT_EQ(rows[3].rank, 4);
}

TEST(AppState, FriendsThroughASecondUser) {
    ServerProcess server;
    StateFixture f;
    f.start(server.url());
    f.state->createProfile("ana");
    f.state->setDemoMode(false);
    settle(*f.state);
    const UserProfile bo = await(f.client.upsertUser(UserProfile::make("bo"), server.url()));
    const UserProfile cy = await(f.client.upsertUser(UserProfile::make("cy"), server.url()));
    await(f.state->sendFriendRequest(" bo "));
    EXPECT_EQ(f.state->syncStatus(), "Friend request sent");
    await(f.state->sendFriendRequest(cy.inviteCode));
    EXPECT_EQ(f.state->pendingFriends().size(), 2u);
    for (const UserProfile& other : {bo, cy}) {
        const auto list = await(f.client.fetchFriends(other, server.url()));
        await(f.client.respondToRequest(other, list.at(0).id, FriendRequestStatus::accepted, server.url()));
    }
    // "Friend request sent" stayed in the status line long after the friends accepted.
    await(f.state->refreshBoards());
    EXPECT_EQ(f.state->acceptedFriends().size(), 2u);
    EXPECT_EQ(f.state->syncStatus(), "Synced");
    await(f.client.uploadAggregates(
        bo, {{CodingApp::codex, Timeframe::today, QDateTime::currentDateTimeUtc().addSecs(-60), 500}}, server.url()));
    await(f.state->refreshAll());
    EXPECT_EQ(f.state->acceptedFriends().size(), 2u);
    EXPECT_EQ(f.state->leaderboardRows().size(), 3u);
    const auto entries = f.state->currentMenuBarEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].handle, "ana");
    EXPECT_EQ(entries[1].handle, "bo");
    EXPECT_EQ(entries[1].tokens, 500);
    EXPECT_EQ(entries[2].tokens, 0);
    await(f.state->sendFriendRequest("nobody-here"));
    EXPECT_EQ(f.state->syncStatus(), "No user has that handle or invite code.");
}

TEST(AppState, TimeframeChangeAsksForOneOrTwoBoards) {
    HttpTestServer stub;
    stub.respondWith(backendFor("2025-01-01T00:00:00Z"));
    StateFixture f;
    f.start(stub.baseURL().toString());
    f.state->createProfile("ana");
    settle(*f.state);
    const auto boards = [&] {
        size_t n = 0;
        for (const auto& r : stub.requests())
            n += r.path.rfind("/leaderboard/", 0) == 0;
        return n;
    };
    const size_t before = boards();
    EXPECT_EQ(before, 1u) << "registration with Today selected";
    f.state->setTimeframe(Timeframe::week);
    settle(*f.state);
    EXPECT_EQ(boards() - before, 2u);
    EXPECT_EQ(f.state->syncStatus(), "Synced");
}

// The optimised build wrote the refresh time as the profile's creation date instead of the
// date the server answered with, when usage waited to be written as in the app.
TEST(AppState, RegistrationStoresTheServersCreationDate) {
    HttpTestServer stub;
    stub.respondWith(backendFor("2026-01-02T03:04:05.123Z",
                                R"([{"id":"1B7E3F00-1111-4222-8333-444455556666","handle":"bo","status":"accepted",)"
                                R"("direction":"inbound","createdAt":"2026-12-01T00:00:00Z"}])"));
    StateFixture f;
    f.clock = QDateTime(QDate(2026, 12, 15), QTime(21, 0, 7), Qt::UTC);
    f.usageSaveDelay = AppState::appUsageSaveDelay;
    f.start(stub.baseURL().toString());
    f.state->setDemoMode(false);
    f.state->createProfile("ana");
    settle(*f.state);
    ASSERT_EQ(f.state->syncStatus(), "Synced");
    ASSERT_EQ(f.state->acceptedFriends().size(), 1u);
    const QDateTime server(QDate(2026, 1, 2), QTime(3, 4, 5, 123), Qt::UTC);
    EXPECT_EQ(f.state->profile()->createdAt, server);
    EXPECT_EQ(f.state->profile()->id, QUuid("0A7E3F00-1111-4222-8333-444455556666"));
    f.state.reset();
    const AppData stored = f.home.store()->load();
    ASSERT_TRUE(stored.profile);
    EXPECT_EQ(stored.profile->createdAt, server.addMSecs(-123)) << "whole seconds on disk";
    ASSERT_EQ(stored.friends.size(), 1u);
    EXPECT_EQ(stored.friends[0].createdAt, f.clock);
}

// Friends showed 0 and the user jumped to #1 whenever the server failed, a log write
// refreshed the board locally, or the app restarted without the server.
TEST(AppState, FriendsKeepTheirLastTotalsWhenTheServerIsAway) {
    std::atomic<bool> down = false;
    HttpTestServer stub;
    const auto backend = backendFor(
        "2026-01-02T03:04:05Z", R"([{"id":"1B7E3F00-1111-4222-8333-444455556666","handle":"bo","status":"accepted",)"
                                R"("direction":"inbound"}])");
    stub.respondWith([&](const HttpTestServer::Request& r) {
        if (down)
            return HttpTestServer::Answer{503, R"({"error":"down for maintenance"})"};
        if (r.path.rfind("/leaderboard/", 0) == 0)
            return HttpTestServer::Answer{
                200, R"([{"id":"1B7E3F00-1111-4222-8333-444455556666","handle":"bo","totalTokens":42000,)"
                     R"("breakdown":{"Claude Code":42000},"isCurrentUser":false,"rank":1},)"
                     R"({"id":"0A7E3F00-1111-4222-8333-444455556666","handle":"ana","totalTokens":0,)"
                     R"("breakdown":{},"isCurrentUser":true,"rank":2}])"};
        return backend(r);
    });
    StateFixture f;
    f.clock = QDateTime(QDate(2026, 12, 15), QTime(14, 5), Qt::UTC);
    f.start(stub.baseURL().toString());
    f.state->setDemoMode(false);
    f.state->createProfile("ana");
    settle(*f.state);
    const auto bo = [&]() -> std::optional<LeaderboardRow> {
        for (const LeaderboardRow& row : f.state->leaderboardRows())
            if (row.handle == "bo")
                return row;
        return std::nullopt;
    };
    const auto trayBo = [&] {
        const auto entries = f.state->currentMenuBarEntries();
        return entries.size() == 2 ? entries[1].tokens : -1;
    };
    ASSERT_TRUE(bo());
    EXPECT_EQ(bo()->totalTokens, 42000);
    EXPECT_EQ(bo()->rank, 1);
    EXPECT_FALSE(bo()->asOf) << "fresh figures say no age";
    EXPECT_EQ(trayBo(), 42000);

    down = true;
    f.clock = f.clock.addSecs(60);
    await(f.state->registerAndRefresh());
    EXPECT_EQ(f.state->syncStatus(), "Backend offline: down for maintenance");
    EXPECT_EQ(bo()->totalTokens, 42000) << "a failed request";
    EXPECT_EQ(trayBo(), 42000);
    f.home.writeLogs(f.clock.addSecs(-30));
    await(f.state->refreshUsage());
    EXPECT_EQ(bo()->totalTokens, 42000) << "a refresh of the logs alone";
    EXPECT_EQ(bo()->breakdown, (AppTokenMap{{CodingApp::claudeCode, 42000}}));
    EXPECT_EQ(f.state->currentRank(), 2);
    EXPECT_EQ(trayBo(), 42000);
    f.state->setDemoMode(true);
    f.state->setDemoMode(false);
    f.state->setAppEnabled(CodingApp::codex, false);
    settle(*f.state);
    EXPECT_EQ(bo()->totalTokens, 42000) << "demo mode turned off, an assistant turned off";

    f.clock = f.clock.addSecs(10 * 60);
    f.state->rebuildLeaderboard();
    EXPECT_EQ(bo()->asOf, QDateTime(QDate(2026, 12, 15), QTime(14, 5), Qt::UTC)) << "older than a refresh: aged";

    f.state.reset();
    f.start();
    ASSERT_TRUE(bo());
    EXPECT_EQ(bo()->totalTokens, 42000) << "kept across a restart";
    EXPECT_EQ(trayBo(), 42000);

    f.state.reset();
    f.clock = QDateTime(QDate(2026, 12, 16), QTime(0, 1), Qt::UTC);
    f.start();
    EXPECT_EQ(bo()->totalTokens, 0) << "yesterday's figure is not today's";
    f.state->setTimeframe(Timeframe::month);
    EXPECT_EQ(bo()->totalTokens, 0) << "no month board was fetched";
    down = false;
    settle(*f.state);
    EXPECT_EQ(bo()->totalTokens, 42000) << "the month's board, once the server is back";
    EXPECT_EQ(trayBo(), 42000);
}

// A friend's new tokens took up to five minutes to show; the fetch that follows them while a
// window is open must cost nothing when nothing changed.
TEST(AppState, RefreshingTheBoardsShowsAFriendsUploadAndWritesNothingWhenNothingChanged) {
    ServerProcess server;
    StateFixture f;
    f.start(server.url());
    f.state->setDemoMode(false);
    f.state->createProfile("ana");
    settle(*f.state);
    const UserProfile bo = await(f.client.upsertUser(UserProfile::make("bo"), server.url()));
    await(f.client.sendFriendRequest(bo, "ana", server.url()));
    await(f.state->refreshBoards());
    ASSERT_EQ(f.state->pendingFriends().size(), 1u) << "the request, without a registration";
    await(f.state->respondToRequest(f.state->pendingFriends()[0], FriendRequestStatus::accepted));
    settle(*f.state);
    const QDateTime start = QDateTime(f.clock.date(), QTime(0, 0), Qt::UTC);
    await(f.client.uploadAggregates(bo, {{CodingApp::codex, Timeframe::today, start, 4200}}, server.url()));
    await(f.state->refreshBoards());
    settle(*f.state);
    ASSERT_EQ(f.state->leaderboardRows().size(), 2u);
    EXPECT_EQ(f.state->leaderboardRows()[0].handle, "bo");
    EXPECT_EQ(f.state->leaderboardRows()[0].totalTokens, 4200);

    const QString stateFile = f.home.stateFolder() + "/state.json";
    const QDateTime written = QFileInfo(stateFile).lastModified();
    int changes = 0;
    QObject::connect(f.state.get(), &AppState::leaderboardRowsChanged, [&] { ++changes; });
    QObject::connect(f.state.get(), &AppState::dataChanged, [&] { ++changes; });
    QThread::msleep(20);
    for (int i = 0; i < 3; ++i)
        await(f.state->refreshBoards());
    settle(*f.state);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(QFileInfo(stateFile).lastModified(), written);
}

TEST(AppState, EachIncomingRequestIsNewOnce) {
    const auto person = [](const char* id, FriendRequestStatus status, FriendRequestDirection direction) {
        return Friend{QUuid(id), "x", std::nullopt, std::nullopt, status, direction, QDateTime()};
    };
    using S = FriendRequestStatus;
    using D = FriendRequestDirection;
    const char* a = "0A7E3F00-1111-4222-8333-444455556661";
    const char* b = "0A7E3F00-1111-4222-8333-444455556662";
    const struct {
        const char* what;
        std::vector<Friend> before, after;
        size_t arrived;
    } cases[] = {
        {"a first request", {}, {person(a, S::pending, D::inbound)}, 1},
        {"the same one again", {person(a, S::pending, D::inbound)}, {person(a, S::pending, D::inbound)}, 0},
        {"one more beside it",
         {person(a, S::pending, D::inbound)},
         {person(a, S::pending, D::inbound), person(b, S::pending, D::inbound)},
         1},
        {"one the user sent", {}, {person(a, S::pending, D::outbound)}, 0},
        {"a friend", {}, {person(a, S::accepted, D::inbound)}, 0},
        {"asking again after a removal", {person(a, S::accepted, D::inbound)}, {person(a, S::pending, D::inbound)}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppState::newIncomingRequests(c.before, c.after).size(), c.arrived) << c.what;
}

TEST(AppState, LocalRowsAndMenuBar) {
    StateFixture f;
    f.start("http://127.0.0.1:1");
    f.state->createProfile("ana");
    f.state->setDemoMode(false);
    settle(*f.state);
    f.state->applySyncedFriends({{QUuid::createUuid(), "bo", std::nullopt, std::nullopt, FriendRequestStatus::accepted,
                                  FriendRequestDirection::inbound},
                                 {QUuid::createUuid(), "cy", std::nullopt, std::nullopt, FriendRequestStatus::accepted,
                                  FriendRequestDirection::outbound},
                                 {QUuid::createUuid(), "di", std::nullopt, std::nullopt, FriendRequestStatus::pending,
                                  FriendRequestDirection::inbound},
                                 {QUuid::createUuid(), "ed", std::nullopt, std::nullopt, FriendRequestStatus::declined,
                                  FriendRequestDirection::inbound}});
    const auto& rows = f.state->leaderboardRows();
    ASSERT_EQ(rows.size(), 3u) << "pending and declined friends stay out";
    EXPECT_TRUE(rows[0].isCurrentUser);
    EXPECT_EQ(rows[1].handle, "bo");
    EXPECT_EQ(rows[2].rank, 3);
    EXPECT_FALSE(rows[1].figureKnown) << "no server has said bo's figure";
    EXPECT_EQ(f.state->currentMenuBarEntries().size(), 1u) << "nor does the tray show a 0 nobody said";
}

// Saves run on a worker thread; quitting right after a change must still keep it.
TEST(AppState, ChangesMadeJustBeforeQuitAreKept) {
    Home home;
    {
        AppState::Seams seams;
        seams.store = home.store();
        AppState state(std::move(seams));
        state.createProfile("zed");
        state.setBackendURL("  http://127.0.0.1:1  ");
    }
    const AppData stored = home.store()->load();
    ASSERT_TRUE(stored.profile);
    EXPECT_EQ(stored.profile->handle, "zed");
    EXPECT_EQ(stored.backendURL, "http://127.0.0.1:1");
}

// A microsecond epoch in a log was read as the year 56971; the file then written could not
// be read back and the next start lost the profile, the friends and the settings.
TEST(AppState, AMicrosecondEpochInALogKeepsTheProfile) {
    StateFixture f;
    f.home.write(".claude/projects/app/session.jsonl",
                 R"({"timestamp":1735689600123456,"usage":{"input_tokens":10,"output_tokens":5}})"
                 "\n");
    f.start();
    f.state->setDemoMode(false);
    f.state->createProfile("ana");
    settle(*f.state);
    await(f.state->refreshUsage());
    settle(*f.state);
    EXPECT_EQ(tokensOf(f.state->data().usageEvents), 15) << "dated by the file instead";
    f.state.reset();
    const AppData stored = f.home.store()->load();
    EXPECT_TRUE(f.home.log.isEmpty()) << qPrintable(f.home.log.join('\n'));
    ASSERT_TRUE(stored.profile);
    EXPECT_EQ(stored.profile->handle, "ana");
    EXPECT_FALSE(stored.demoMode);
}

// Registration read the stored profile after awaiting the backend; a reset meanwhile left it
// reading a profile that was gone, and the late answer brought a profile back.
TEST(AppState, AResetWhileRegisteringDropsTheLateAnswer) {
    HttpTestServer backend;
    backend.respondWith([](const HttpTestServer::Request& request) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (request.path == "/users")
            return HttpTestServer::Answer{
                200,
                R"({"id":"0A7E3F00-1111-4222-8333-444455556666","handle":"ana","inviteCode":"ZZZZ2222","createdAt":"2025-01-02T03:04:05Z"})"};
        return HttpTestServer::Answer{200, "[]"};
    });
    StateFixture f;
    f.start(backend.baseURL().toString());
    f.state->setDemoMode(false);
    f.state->createProfile("ana");
    QElapsedTimer clock;
    clock.start();
    while (backend.requests().empty() && clock.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_FALSE(backend.requests().empty());
    f.state->resetLocalProfile();
    settle(*f.state);
    EXPECT_FALSE(f.state->profile());
    EXPECT_TRUE(f.state->data().friends.empty());
    EXPECT_NE(f.state->syncStatus(), "Synced");
    EXPECT_FALSE(f.home.store()->load().profile) << "nothing brought the profile back";
}

// A view's operation used to run uncounted, so a test could drop the state under it.
TEST(AppState, JobsStartedForViewsCountUntilTheyEnd) {
    StateFixture f;
    f.start("http://127.0.0.1:1");
    f.state->createProfile("zed");
    settle(*f.state);
    bool ended = false;
    f.state->startJob([&]() -> QCoro::Task<> {
        co_await f.state->sendFriendRequest("nobody");
        ended = true;
    });
    EXPECT_EQ(f.state->runningJobs(), 1);
    settle(*f.state);
    EXPECT_TRUE(ended);
    EXPECT_NE(f.state->syncStatus(), "Friend request sent");
}

TEST(AppState, DuplicatesFutureEventsAndMerges) {
    StateFixture f;
    f.start("http://127.0.0.1:1");
    const QDateTime t = f.clock.addSecs(-10);
    const TokenUsageEvent a = TokenUsageEvent::make(CodingApp::codex, t, 5, "logs");
    TokenUsageEvent sameButId = a;
    sameButId.id = QUuid::createUuid();
    const TokenUsageEvent otherSource = TokenUsageEvent::make(CodingApp::codex, t, 5, "other logs");
    const TokenUsageEvent otherMillisecond = TokenUsageEvent::make(CodingApp::codex, t.addMSecs(1), 5, "logs");
    const auto kept = f.state->deduplicate({a, sameButId, otherSource, otherMillisecond});
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].id, a.id) << "the first occurrence wins";
    EXPECT_EQ(AppState::eventKey(a), AppState::eventKey(sameButId));
    EXPECT_NE(AppState::eventKey(a), AppState::eventKey(otherMillisecond));

    const auto aggregates = f.state->aggregatesForSync();
    ASSERT_EQ(aggregates.size(), 3 * allCodingApps.size());
    for (const auto& aggregate : aggregates)
        EXPECT_EQ(aggregate.tokens, 0);
    EXPECT_EQ(aggregates[0].periodStart, startDate(Timeframe::today, f.clock, utcMonday));

    UserProfile local = UserProfile::make("ana");
    local.avatarDataURL = "data:image/jpeg;base64,AAAA";
    UserProfile backend = UserProfile::make("ana2");
    EXPECT_EQ(AppState::mergeLocalProfile(local, backend).avatarDataURL, local.avatarDataURL);
    EXPECT_EQ(AppState::mergeLocalProfile(local, backend).handle, "ana2");
    backend.avatarDataURL = "data:image/jpeg;base64,BBBB";
    EXPECT_EQ(AppState::mergeLocalProfile(local, backend).avatarDataURL, backend.avatarDataURL);
}

// Two responses in one millisecond with the same usage were merged into one: events named
// after their responses are told apart by their ids.
TEST(AppState, TwoResponsesInOneMillisecondWithTheSameUsageBothCount) {
    StateFixture f;
    f.clock = QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);
    const QByteArray when = "2026-12-15T11:59:00.123Z";
    QByteArray log;
    for (const char* id : {"msg_A", "msg_B", "msg_A"}) // the last a copy of the first
        log += QByteArray(R"({"type":"assistant","message":{"id":")") + id +
               R"(","usage":{"input_tokens":100,"output_tokens":20}},"requestId":"r","timestamp":")" + when + "\"}\n";
    f.home.write(".claude/projects/app/session.jsonl", log);
    f.start("http://127.0.0.1:1");
    f.state->setDemoMode(false);
    f.state->createProfile("ana");
    settle(*f.state);
    await(f.state->refreshUsage());
    settle(*f.state);
    EXPECT_EQ(f.state->breakdown(Timeframe::today), (AppTokenMap{{CodingApp::claudeCode, 240}}));

    // Ids that do not name a response (the API's) still meet by date, tokens and source.
    TokenUsageEvent named = TokenUsageEvent::make(CodingApp::codex, f.clock, 5, "logs");
    named.id = QUuid::fromString(QStringLiteral("{6ba7b810-9dad-81d1-80b4-00c04fd430c8}"));
    TokenUsageEvent sameMoment = named;
    sameMoment.id = QUuid::fromString(QStringLiteral("{6ba7b811-9dad-81d1-80b4-00c04fd430c8}"));
    const TokenUsageEvent unnamed = TokenUsageEvent::make(CodingApp::codex, f.clock, 5, "logs");
    const auto kept = f.state->deduplicate({named, sameMoment, named, unnamed, unnamed});
    EXPECT_EQ(kept.size(), 3u);
}

TEST(AppState, AnsweringARequestRegistersAgain) {
    ServerProcess server;
    StateFixture f;
    f.start(server.url());
    f.state->createProfile("ana");
    f.state->setDemoMode(false);
    settle(*f.state);
    const UserProfile bo = await(f.client.upsertUser(UserProfile::make("bo"), server.url()));
    await(f.client.sendFriendRequest(bo, f.state->profile()->handle, server.url()));
    await(f.state->registerAndRefresh());
    ASSERT_EQ(f.state->pendingFriends().size(), 1u);
    QStringList statuses;
    QObject::connect(f.state.get(), &AppState::syncStatusChanged, [&] { statuses << f.state->syncStatus(); });
    await(f.state->respondToRequest(f.state->pendingFriends()[0], FriendRequestStatus::accepted));
    EXPECT_EQ(statuses.value(0), "Friend accepted");
    EXPECT_EQ(f.state->syncStatus(), "Synced");
    EXPECT_EQ(f.state->acceptedFriends().size(), 1u);
    EXPECT_EQ(f.state->leaderboardRows().size(), 2u);
}

TEST(AvatarImageData, ThumbnailsOnlyShrink) {
    const struct {
        QSize source;
        QSize expected;
    } cases[] = {{{1200, 800}, {160, 107}}, {{100, 50}, {100, 50}}, {{90, 3000}, {5, 160}}};
    for (const auto& c : cases) {
        QImage picture(c.source, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const auto url = AvatarImageData::dataURL(picture);
        ASSERT_TRUE(url);
        EXPECT_TRUE(url->startsWith("data:image/jpeg;base64,"));
        const auto back = AvatarImageData::image(url);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->size(), c.expected);
    }
    EXPECT_FALSE(AvatarImageData::dataURL(QImage()));
    EXPECT_FALSE(AvatarImageData::image(QString("data:image/jpeg;base64,@@@")));
    EXPECT_FALSE(AvatarImageData::image(QString("not a url")));
    // Only what follows the first comma counts.
    QImage red(20, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString base64 = AvatarImageData::dataURL(red)->section(',', 1);
    for (const char* prefix : {"x", "data:image/jpeg", "data:image/png;base64", ""})
        EXPECT_TRUE(AvatarImageData::image(QString::fromLatin1(prefix) + "," + base64)) << prefix;
    EXPECT_FALSE(AvatarImageData::image(QString("data:image/jpeg;base64,") + base64.left(8) + "\n" + base64.mid(8)));
    EXPECT_FALSE(AvatarImageData::dataURL(QStringLiteral("/no/such/picture.png")));
    // The server takes pictures up to a size: even noise, the hardest picture to compress,
    // stays well under it.
    QImage noise(2000, 1500, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, QRandomGenerator::global()->generate());
    const auto noisy = AvatarImageData::dataURL(noise);
    ASSERT_TRUE(noisy);
    EXPECT_LT(noisy->size(), UserProfile::maxAvatarDataURLLength * 9 / 10);
}

// A rejected Cursor key read "Cursor: …" until the next sync said "Synced", and the key
// counted as connected although no read with it had ever succeeded.
TEST(AppState, ACursorFailureStaysUntilACursorReadSucceeds) {
    ServerProcess server;
    HttpTestServer cursor;
    std::atomic<bool> accept{false};
    cursor.respondWith([&accept](const HttpTestServer::Request&) {
        if (accept)
            return HttpTestServer::Answer{200, R"({"usageEvents":[],"pagination":{"hasNextPage":false}})"};
        return HttpTestServer::Answer{401, R"({"code":"unauthorized"})"};
    });
    StateFixture f;
    f.cursorURL = cursor.baseURL();
    f.start(server.url());
    f.state->setDemoMode(false);
    f.state->createProfile("ana");
    settle(*f.state);
    const auto health = [&] {
        const auto it = f.state->sourceHealth().find(CodingApp::cursor);
        return it == f.state->sourceHealth().end() ? AppState::SourceHealth{} : it->second;
    };
    f.state->saveAPIConnection(CodingApp::cursor, "key_wrong", std::nullopt);
    settle(*f.state);
    EXPECT_FALSE(health().fetched);
    EXPECT_TRUE(health().error.contains("HTTP 401")) << qPrintable(health().error);

    await(f.state->refreshAll()); // the backend answers: the failure still shows
    EXPECT_TRUE(f.state->syncStatus().startsWith("Cursor: Cursor API rejected the key"))
        << qPrintable(f.state->syncStatus());
    EXPECT_FALSE(health().fetched);

    accept = true;
    await(f.state->refreshAll());
    EXPECT_EQ(f.state->syncStatus(), "Synced");
    EXPECT_TRUE(health().fetched);
    EXPECT_TRUE(health().error.isEmpty());

    f.state->removeAPIConnection(CodingApp::cursor);
    EXPECT_FALSE(health().fetched) << "no key, nothing connected";
    settle(*f.state);
}

TEST(AppState, SettingsEdgeCases) {
    StateFixture f;
    f.start();
    // No profile: changing the picture saves nothing and starts nothing.
    f.state->setProfileAvatarDataURL(QStringLiteral("data:image/jpeg;base64,AAAA"));
    EXPECT_EQ(f.state->runningJobs(), 0);
    settle(*f.state);
    EXPECT_FALSE(QFile::exists(f.home.stateFolder() + "/state.json"));

    AppData withoutEmails = AppData::empty();
    withoutEmails.sourceSettings.apiAccountEmails = std::nullopt;
    f.home.store()->save(withoutEmails);
    f.state.reset();
    f.start();
    f.state->setAPIAccountEmail(QStringLiteral("   "), CodingApp::cursor);
    ASSERT_TRUE(f.state->data().sourceSettings.apiAccountEmails);
    EXPECT_TRUE(f.state->data().sourceSettings.apiAccountEmails->empty()) << "present and empty";

    f.state->setBackendURL(QStringLiteral("   "));
    EXPECT_EQ(f.state->backendURL(), "");
    f.state->createProfile("ana");
    settle(*f.state);
    EXPECT_EQ(f.state->syncStatus(), "Local only") << "no server chosen is nothing offline";
}

// With the server stopped mid-request, a new response showed in the user's own figure 30 to 80
// seconds later instead of at once: each read of the logs waited for the last upload's time-out.
TEST(AppState, YourOwnCountNeverWaitsForTheNetwork) {
    HttpTestServer stalled;
    stalled.respondWith([](const HttpTestServer::Request&) {
        std::this_thread::sleep_for(std::chrono::seconds(4));
        return HttpTestServer::Answer{503, "{}"};
    });
    StateFixture f;
    f.home.writeLogs(f.clock);
    AppState& state = f.start(stalled.baseURL().toString());
    state.setDemoMode(false);
    state.createProfile("ana");
    const auto mine = [&] { return state.leaderboardRows().empty() ? 0 : state.leaderboardRows()[0].totalTokens; };
    state.requestRefresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return mine() > 0; }, 3'000));
    const qint64 before = mine();
    f.home.write(".claude/projects/app/more.jsonl",
                 "{\"timestamp\":\"" + json::dateText(f.clock).toUtf8() +
                     "\",\"message\":{\"usage\":{\"input_tokens\":50000,\"output_tokens\":0}}}\n");
    state.requestRefresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return mine() == before + 50'000; }, 2'000))
        << "shown while the server still has not answered";
}

// A newcomer with no server counts on this computer at once (board, tray, status line, no
// error), and the profile registers, under its handle and id, the moment a server is set.
TEST(AppState, WithoutAServerTheProfileCountsHereAndRegistersOnceOneIsSet) {
    ServerProcess server;
    StateFixture f;
    f.home.writeLogs(f.clock);
    AppState& state = f.start();
    ASSERT_EQ(state.backendURL(), "");
    state.setDemoMode(false);
    state.createProfile("mira");
    f.settle();
    await(state.refreshAll());
    EXPECT_EQ(state.syncStatus(), "Local only");
    ASSERT_EQ(state.leaderboardRows().size(), 1u);
    EXPECT_TRUE(state.leaderboardRows()[0].isCurrentUser);
    const qint64 counted = state.leaderboardRows()[0].totalTokens;
    EXPECT_GT(counted, 0);
    ASSERT_EQ(state.menuBarEntries().size(), 1u);
    EXPECT_EQ(state.menuBarEntries()[0].tokens, counted);
    EXPECT_FALSE(await(state.sendFriendRequest("ana")));
    EXPECT_EQ(state.syncStatus(), AppState::friendsNeedAServer());

    const QUuid id = state.profile()->id;
    state.setBackendURL(server.url());
    await(state.registerAndRefresh());
    EXPECT_EQ(state.syncStatus(), "Synced");
    EXPECT_EQ(state.profile()->id, id);
    EXPECT_EQ(state.profile()->handle, "mira");
    const std::vector<LeaderboardRow> board =
        await(f.client.fetchLeaderboard(*state.profile(), Timeframe::today, server.url()));
    ASSERT_EQ(board.size(), 1u);
    EXPECT_EQ(board[0].totalTokens, counted) << "what was counted before went up";

    // The placeholder earlier versions stored was never a server.
    f.state.reset();
    AppData stored = f.home.store()->load();
    stored.backendURL = QStringLiteral("https://burnboard.example.com/api");
    f.home.store()->save(stored);
    EXPECT_EQ(f.start().backendURL(), "");
}

namespace {
std::pair<ino_t, qint64> fileVersion(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {0, 0};
    return {st.st_ino, qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

QByteArray claudeCodeLine(const QString& id, const QDateTime& when, int tokens) {
    return QStringLiteral(
               R"({"type":"assistant","timestamp":"%1","requestId":"r-%2","message":{"id":"%2","usage":{"input_tokens":%3,"output_tokens":0}}})"
               "\n")
        .arg(when.toString(Qt::ISODateWithMs), id)
        .arg(tokens)
        .toUtf8();
}
} // namespace

// Refreshing by itself every few seconds must cost what changed: the state file is written
// only when the document changed, and totals are sent only when they changed, a new period
// began or the last upload failed. The board is fetched every time.
TEST(AppState, RefreshesThatFindNothingNewWriteAndSendNothing) {
    std::atomic<bool> usageFails = false;
    HttpTestServer stub;
    stub.respondWith([&](const HttpTestServer::Request& r) {
        if (r.path == "/users")
            return HttpTestServer::Answer{
                200,
                R"({"id":"0A7E3F00-1111-4222-8333-444455556666","handle":"ana","inviteCode":"AAAAAAAA","createdAt":"2025-01-01T00:00:00Z"})"};
        if (r.path == "/usage")
            return usageFails ? HttpTestServer::Answer{500, "{}"} : HttpTestServer::Answer{200, "{}"};
        return HttpTestServer::Answer{200, "[]"};
    });
    StateFixture f;
    f.clock = QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);
    const QString log = ".claude/projects/app/session.jsonl";
    f.home.write(log, claudeCodeLine("m1", f.clock.addSecs(-60), 100));
    f.start(stub.baseURL().toString());
    f.state->createProfile("ana");
    f.state->setDemoMode(false);
    settle(*f.state);
    const auto count = [&](const std::string& prefix) {
        size_t n = 0;
        for (const auto& r : stub.requests())
            n += r.path.rfind(prefix, 0) == 0;
        return n;
    };
    const QString stateFile = f.home.stateFolder() + "/state.json";
    const auto refresh = [&](AppState::LogChanges changes) {
        f.state->requestRefresh(std::move(changes));
        settle(*f.state);
    };
    refresh({});
    ASSERT_EQ(tokensOf(f.state->data().usageEvents), 100);

    struct Step {
        const char* what;
        std::function<void()> before;
        std::optional<QStringList> onlyFiles;
        bool written, sent;
        qint64 tokens;
    };
    const Step steps[] = {
        {"nothing new, everything looked at", [] {}, std::nullopt, false, false, 100},
        {"nothing new, as the watcher reports it", [] {}, QStringList{}, false, false, 100},
        {"a line appended",
         [&] {
             f.home.write(log, claudeCodeLine("m1", f.clock.addSecs(-60), 100) + claudeCodeLine("m2", f.clock, 20));
         },
         QStringList{f.home.filePath(log)}, true, true, 120},
        {"the upload fails",
         [&] {
             usageFails = true;
             f.home.write(log, claudeCodeLine("m1", f.clock.addSecs(-60), 100) + claudeCodeLine("m2", f.clock, 20) +
                                   claudeCodeLine("m3", f.clock, 3));
         },
         std::nullopt, true, true, 123},
        {"so the same totals are sent again", [&] { usageFails = false; }, std::nullopt, false, true, 123},
        // Written once: the friends' totals kept are now the new day's.
        {"a new day begins: new periods, the same events", [&] { f.clock = f.clock.addDays(1); }, std::nullopt, true,
         true, 123},
        {"and nothing new on that day", [] {}, std::nullopt, false, false, 123},
    };
    for (const Step& step : steps) {
        const auto fileBefore = fileVersion(stateFile);
        const size_t usageBefore = count("/usage"), boardsBefore = count("/leaderboard/");
        step.before();
        refresh({step.onlyFiles});
        EXPECT_EQ(tokensOf(f.state->data().usageEvents), step.tokens) << step.what;
        EXPECT_EQ(fileVersion(stateFile) != fileBefore, step.written) << step.what;
        EXPECT_EQ(count("/usage") > usageBefore, step.sent) << step.what;
        EXPECT_GT(count("/leaderboard/"), boardsBefore) << step.what;
    }
}

// Requests that wait for a running refresh are one: it looks at everything if any of them
// must, otherwise at every file any of them named.
TEST(AppState, WaitingRefreshRequestsCombineTheirChanges) {
    using Changes = AppState::LogChanges;
    const struct {
        Changes a, b;
        std::optional<QStringList> expected;
    } cases[] = {
        {{QStringList{"a"}}, {QStringList{"b", "a"}}, QStringList{"a", "b"}},
        {{QStringList{}}, {QStringList{}}, QStringList{}},
        {{QStringList{"a"}}, {}, std::nullopt},
        {{}, {QStringList{"a"}}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a.with(c.b).onlyFiles, c.expected);
}

// In the app a change of the usage events alone waits a while to be written (a session
// writes every few seconds, and the logs still hold the events); it is written when the
// delay is over, with the next other change, or at quit, so it is never lost.
TEST(AppState, UsageAloneWaitsToBeWrittenButIsNeverLost) {
    StateFixture f;
    f.usageSaveDelay = std::chrono::milliseconds(1'500);
    f.clock = QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);
    const QString log = ".claude/projects/app/session.jsonl";
    f.home.write(log, claudeCodeLine("m1", f.clock, 100));
    f.start("http://127.0.0.1:1");
    f.state->createProfile("ana");
    f.state->setDemoMode(false);
    settle(*f.state);
    const QString stateFile = f.home.stateFolder() + "/state.json";
    // Read as it is on disk (a store made here would clear the app's save in progress).
    const auto storedTokens = [&] {
        QFile file(stateFile);
        if (!file.open(QIODevice::ReadOnly))
            return qint64(-1);
        try {
            return tokensOf(appDataFromJson(QJsonDocument::fromJson(file.readAll()).object()).usageEvents);
        } catch (const DecodingError&) {
            return qint64(-1);
        }
    };
    const auto refresh = [&] {
        f.state->requestRefresh();
        settle(*f.state);
    };
    refresh();
    const auto waited = [&](qint64 tokens) {
        QElapsedTimer clock;
        clock.start();
        while (storedTokens() != tokens && clock.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return storedTokens() == tokens;
    };
    EXPECT_EQ(storedTokens(), 0) << "not at once";
    EXPECT_TRUE(waited(100)) << "when the delay is over";

    f.home.write(log, claudeCodeLine("m1", f.clock, 100) + claudeCodeLine("m2", f.clock, 20));
    refresh();
    EXPECT_EQ(storedTokens(), 100);
    f.state->setAutoRefresh(false);
    settle(*f.state);
    EXPECT_EQ(storedTokens(), 120) << "with the next other change";

    f.home.write(log, claudeCodeLine("m1", f.clock, 100) + claudeCodeLine("m2", f.clock, 20) +
                          claudeCodeLine("m3", f.clock, 3));
    refresh();
    EXPECT_EQ(storedTokens(), 120);
    f.state.reset();
    EXPECT_EQ(storedTokens(), 123) << "at quit";
}

// A failed upload waited for the next refresh, five minutes away: it is tried again sooner,
// less often each time, until the server takes it.
TEST(AppState, AFailedUploadIsTriedAgainSoonAndLessOftenEachTime) {
    std::atomic<int> failing = 3;
    HttpTestServer stub;
    stub.respondWith([&](const HttpTestServer::Request& r) {
        if (r.path == "/usage")
            return failing-- > 0 ? HttpTestServer::Answer{503, R"({"error":"The server is busy; try again soon."})"}
                                 : HttpTestServer::Answer{200, "{}"};
        return backendFor("2025-01-01T00:00:00Z")(r);
    });
    StateFixture f;
    f.uploadRetryDelay = std::chrono::milliseconds(150);
    f.clock = QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);
    f.home.write(".claude/projects/app/session.jsonl", claudeCodeLine("m1", f.clock.addSecs(-60), 100));
    f.start(stub.baseURL().toString());
    f.state->createProfile("ana");
    f.state->setDemoMode(false);
    const auto uploads = [&] {
        size_t n = 0;
        for (const auto& r : stub.requests())
            n += r.path == "/usage";
        return n;
    };
    // When each upload arrived, without a refresh asked for.
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> arrivals;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (uploads() > arrivals.size())
                arrivals.push_back(clock.elapsed());
            return arrivals.size() == 4;
        },
        20'000))
        << arrivals.size() << " uploads";
    EXPECT_GT(arrivals[3] - arrivals[2], arrivals[1] - arrivals[0]) << "less often each time";
    settle(*f.state);
    EXPECT_FALSE(f.state->syncStatus().startsWith("Aggregate sync failed")) << f.state->syncStatus().toStdString();
    QTest::qWait(1'500); // twice the last wait: taken, so not tried again
    EXPECT_EQ(uploads(), 4u);
}

// A response counted this month stays counted while the file it was counted from is still
// read, even when a rewrite in place (a compaction, a resumed session) drops its line, and
// across restarts; a line without a name of its own follows its file, and a file deleted by
// hand takes its responses along.
TEST(AppState, AResponseARewriteDropsStaysCountedWhileItsFileIsRead) {
    HttpTestServer stub;
    stub.respondWith(backendFor("2025-01-01T00:00:00Z"));
    StateFixture f;
    f.clock = QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);
    const QDateTime t = f.clock.addSecs(-600);
    const QString a = ".claude/projects/app/a.jsonl", b = ".claude/projects/other/b.jsonl";
    const QByteArray keyless = QStringLiteral(R"({"type":"assistant","timestamp":"%1","message":{"usage":)"
                                              R"({"input_tokens":7,"output_tokens":0}}})"
                                              "\n")
                                   .arg(t.toString(Qt::ISODateWithMs))
                                   .toUtf8();
    f.home.write(a, claudeCodeLine("m1", t, 100) + keyless + claudeCodeLine("m2", t, 20));
    f.home.write(b, claudeCodeLine("m3", t, 5));
    f.start(stub.baseURL().toString());
    f.state->createProfile("ana");
    f.state->setDemoMode(false);
    settle(*f.state);

    struct Step {
        const char* what;
        std::function<void()> change;
        bool restart;
        qint64 month;
    };
    const Step steps[] = {
        {"at first", [] {}, false, 132},
        {"a rewrite drops m2 and the keyless line and appends m4",
         [&] { f.home.write(a, claudeCodeLine("m1", t, 100) + claudeCodeLine("m4", t, 1)); }, false, 126},
        {"after a restart", [] {}, true, 126},
        {"a rewrite while the app was stopped drops m1 as well", [&] { f.home.write(a, claudeCodeLine("m4", t, 1)); },
         true, 126},
        {"a retry of m2 with more tokens counts once, with its new tokens",
         [&] { f.home.write(a, claudeCodeLine("m4", t, 1) + claudeCodeLine("m2", t, 30)); }, false, 136},
        {"the project folder deleted by hand",
         [&] { QDir(f.home.filePath(".claude/projects/app")).removeRecursively(); }, false, 5},
        {"and after a restart", [] {}, true, 5},
    };
    for (const Step& step : steps) {
        step.change();
        if (step.restart) {
            f.settle();
            f.state.reset();
            f.start(stub.baseURL().toString());
        }
        f.state->requestRefresh({});
        settle(*f.state);
        EXPECT_EQ(tokensOf(f.state->data().usageEvents), step.month) << step.what;
    }
}

// An assistant that keeps only a running total per session counts what it grew by: once,
// across restarts, and while it was turned off too.
TEST(AppState, ARunningTotalCountsItsGrowthOnceAcrossRestartsAndTimeTurnedOff) {
    HttpTestServer stub;
    stub.respondWith(backendFor("2025-01-01T00:00:00Z"));
    StateFixture f;
    f.clock = QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);
    QDir().mkpath(f.home.filePath(".local/share/goose/sessions"));
    const QString path = f.home.filePath(".local/share/goose/sessions/sessions.db");
    int minutes = 0;
    const auto session = [&](const char* id, qint64 input) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        // The first figure yesterday, the others today.
        const QString when =
            f.clock.addSecs(minutes++ == 0 ? -86'400 : -3600 + 60 * minutes).toString("yyyy-MM-dd HH:mm:ss");
        const QString sql =
            QStringLiteral("CREATE TABLE IF NOT EXISTS sessions (id TEXT PRIMARY KEY, updated_at TIMESTAMP, "
                           "accumulated_total_tokens INTEGER, accumulated_input_tokens INTEGER, "
                           "accumulated_output_tokens INTEGER); INSERT OR REPLACE INTO sessions VALUES ('%1', '%2', "
                           "%3, %3, 0);")
                .arg(QString::fromLatin1(id), when)
                .arg(input);
        EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    };
    session("a", 1000);
    f.start(stub.baseURL().toString());
    f.state->createProfile("ana");
    f.state->setDemoMode(false);
    settle(*f.state);

    struct Step {
        const char* what;
        std::function<void()> change;
        bool restart;
        qint64 month, today;
    };
    const Step steps[] = {
        {"at first: all of it, yesterday", [] {}, false, 1000, 0},
        {"it grew today", [&] { session("a", 1500); }, false, 1500, 500},
        {"after a restart", [] {}, true, 1500, 500},
        {"it grew while the app was stopped", [&] { session("a", 1800); }, true, 1800, 800},
        {"turned off", [&] { f.state->setAppEnabled(CodingApp::goose, false); }, false, 0, 0},
        {"it grew while turned off, and a new session began",
         [&] {
             session("a", 2000);
             session("b", 40);
             f.state->setAppEnabled(CodingApp::goose, true);
         },
         false, 2040, 1040},
        {"the session deleted: what it spent stays spent",
         [&] {
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
             sqlite3_exec(db, "DELETE FROM sessions WHERE id = 'a'", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         true, 2040, 1040},
    };
    const QDateTime todayStart(QDate(2026, 12, 15), QTime(0, 0), Qt::UTC);
    for (const Step& step : steps) {
        step.change();
        if (step.restart) {
            f.settle();
            f.state.reset();
            f.start(stub.baseURL().toString());
        }
        f.state->requestRefresh({});
        settle(*f.state);
        EXPECT_EQ(tokensOf(f.state->data().usageEvents), step.month) << step.what;
        qint64 today = 0;
        for (const TokenUsageEvent& event : f.state->data().usageEvents)
            today += event.timestamp >= todayStart ? event.tokens : 0;
        EXPECT_EQ(today, step.today) << step.what;
    }
}
