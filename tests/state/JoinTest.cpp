#include "support/Await.h"
#include "support/ServerProcess.h"
#include "support/StateFixture.h"

using namespace burnboard;
using burnboard::test::await;
using burnboard::test::ServerProcess;
using burnboard::test::settle;
using burnboard::test::StateFixture;

namespace {

// The friend's requests as the friend's own app sees them.
std::vector<SyncedFriend> friendsOf(StateFixture& f, const UserProfile& who, const QString& server) {
    return await(f.client.fetchFriends(who, server));
}

} // namespace

TEST(Join, ALinkOpenedBeforeTheProfileJoinsWhenTheProfileIsMade) {
    ServerProcess server;
    StateFixture f;
    f.start();
    const QString elsewhere = f.state->backendURL();
    const UserProfile bo = await(f.client.upsertUser(UserProfile::make("bo"), server.url()));
    const JoinLink link{server.url() + "/api", bo.inviteCode};

    await(f.state->openJoinLink(link));
    ASSERT_TRUE(f.state->pendingJoin());
    EXPECT_EQ(f.state->pendingJoin()->inviter, "bo");
    EXPECT_TRUE(f.state->pendingJoin()->problem.isEmpty());
    EXPECT_EQ(f.state->backendURL(), elsewhere) << "nothing changes before the profile is made";

    f.state->createProfile("ana");
    settle(*f.state);
    EXPECT_FALSE(f.state->pendingJoin());
    EXPECT_EQ(f.state->backendURL(), link.server);
    const auto pending = f.state->pendingFriends();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].handle, "bo");
    EXPECT_EQ(pending[0].direction, FriendRequestDirection::outbound);
    const auto theirs = friendsOf(f, bo, server.url());
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(theirs[0].handle, "ana");
    EXPECT_EQ(theirs[0].direction, FriendRequestDirection::inbound);
}

TEST(Join, AnUnknownCodeIsReportedAndChangesNothing) {
    ServerProcess server;
    StateFixture f;
    f.start("http://127.0.0.1:1"); // nothing listens: the test reaches no outside server
    const QString before = f.state->backendURL();
    await(f.state->openJoinLink({server.url() + "/api", "ZZZZ2345"}));
    ASSERT_TRUE(f.state->pendingJoin());
    EXPECT_EQ(f.state->pendingJoin()->problem, "No user has that invite code.");
    f.state->createProfile("ana");
    settle(*f.state);
    EXPECT_EQ(f.state->backendURL(), before);
    EXPECT_TRUE(f.state->pendingFriends().empty());
}

TEST(Join, AServerOfflineAtTheStartStillGetsTheRequestOnceItIsBack) {
    ServerProcess server;
    StateFixture f;
    f.start();
    const UserProfile bo = await(f.client.upsertUser(UserProfile::make("bo"), server.url()));
    server.terminate();
    ASSERT_TRUE(server.exitedNormallyWith(0));
    f.network.clearConnectionCache();

    // Offline while the link is looked at: no handle to show, but the invitation stands, and
    // is used only once the user says so.
    await(f.state->openJoinLink({server.url(), bo.inviteCode}));
    ASSERT_TRUE(f.state->pendingJoin());
    EXPECT_FALSE(f.state->pendingJoin()->inviter);
    EXPECT_TRUE(f.state->pendingJoin()->problem.isEmpty());
    EXPECT_FALSE(f.state->pendingJoin()->unanswered.isEmpty());
    EXPECT_FALSE(f.state->pendingJoin()->usable());
    f.state->confirmPendingJoin();
    f.state->createProfile("ana");
    settle(*f.state);
    EXPECT_EQ(f.state->backendURL(), server.url());
    EXPECT_TRUE(f.state->syncStatus().startsWith("Backend offline")) << f.state->syncStatus().toStdString();

    // The next registration that succeeds sends it, once.
    server.start();
    await(f.state->registerAndRefresh());
    EXPECT_EQ(f.state->syncStatus(), "Friend request sent");
    await(f.state->registerAndRefresh());
    const auto asked = friendsOf(f, bo, server.url());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].handle, "ana");
}

TEST(Join, WithAProfileTheLinkMovesToItsServerAndSendsTheRequest) {
    ServerProcess before, after;
    StateFixture f;
    f.start(before.url());
    f.state->createProfile("ana");
    settle(*f.state);
    const UserProfile bo = await(f.client.upsertUser(UserProfile::make("bo"), after.url()));
    const UserProfile cy = await(f.client.upsertUser(UserProfile::make("cy"), after.url()));

    await(f.state->joinFriend({after.url(), bo.inviteCode}, JoinStep::askToSwitch));
    settle(*f.state);
    EXPECT_EQ(f.state->backendURL(), after.url());
    EXPECT_EQ(f.state->syncStatus(), "Friend request sent");
    ASSERT_EQ(friendsOf(f, bo, after.url()).size(), 1u) << "registered on the new server, then asked";

    // Same server: only the request.
    await(f.state->joinFriend({after.url() + "/api", cy.inviteCode}, JoinStep::askToRequest));
    EXPECT_EQ(f.state->backendURL(), after.url());
    EXPECT_EQ(f.state->pendingFriends().size(), 2u);

    // Agreed to a request on the same server, which has changed since: nothing is switched.
    ServerProcess third;
    const UserProfile dee = await(f.client.upsertUser(UserProfile::make("dee"), third.url()));
    await(f.state->joinFriend({third.url(), dee.inviteCode}, JoinStep::askToRequest));
    EXPECT_EQ(f.state->backendURL(), after.url());
    EXPECT_TRUE(friendsOf(f, dee, third.url()).empty());
}

TEST(Join, ALaterLinkReplacesAnEarlierOneStillBeingLookedAt) {
    ServerProcess server;
    StateFixture f;
    f.start();
    const UserProfile bo = await(f.client.upsertUser(UserProfile::make("bo"), server.url()));
    const UserProfile cy = await(f.client.upsertUser(UserProfile::make("cy"), server.url()));
    // Every name the invitation ever shows for cy's code.
    QStringList shownForCy;
    QObject::connect(f.state.get(), &AppState::pendingJoinChanged, [&] {
        const auto& join = f.state->pendingJoin();
        if (join && join->link.code == cy.inviteCode && join->inviter)
            shownForCy << *join->inviter;
    });
    f.state->startJob([&] { return f.state->openJoinLink({server.url(), bo.inviteCode}); });
    await(f.state->openJoinLink({server.url(), cy.inviteCode}));
    settle(*f.state);
    ASSERT_TRUE(f.state->pendingJoin());
    EXPECT_EQ(f.state->pendingJoin()->link.code, cy.inviteCode);
    EXPECT_EQ(f.state->pendingJoin()->inviter, "cy");
    EXPECT_EQ(shownForCy, QStringList{"cy"}) << "bo's late answer never names cy's invitation";
}
