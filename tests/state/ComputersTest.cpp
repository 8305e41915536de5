// One profile on several computers, as the state object sees it: the copy of the profile in
// the real Secret Service, and uploads of a computer the profile no longer has.
#include "support/Await.h"
#include "support/KeptComputerKey.h"
#include "support/ServerProcess.h"
#include "support/StateFixture.h"

#include <QFile>

using namespace burnboard;
using namespace burnboard::test;

// The state file lost, or unreadable: the profile (its id most of all) comes back from the
// keyring, with this computer's own id, so friends see neither a new "@ana2" nor this
// computer twice. A profile the user reset stays gone.
TEST(Computers, TheProfileOutlivesALostOrUnreadableStateFile) {
    const struct {
        const char* name;
        std::function<void(const QString&)> harm; // the state file's path
        bool comesBack;
        const char* said;
    } cases[] = {
        {"the file deleted", [](const QString& file) { QFile::remove(file); }, true,
         "Your profile @ana was restored from the system keyring: the state file was missing."},
        {"the file unreadable",
         [](const QString& file) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("{\"friends\": [tru");
         },
         true, "Your profile @ana was restored from the system keyring: the state file could not be read."},
        {"the profile reset", {}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StateFixture f;
        AppState& first = f.start(QStringLiteral("https://board.example"));
        first.createProfile("ana");
        first.setProfileAvatarDataURL(QStringLiteral("data:image/jpeg;base64,AAAA"));
        f.settle();
        const UserProfile made = *first.profile();
        const QUuid device = first.thisComputer().id;
        ASSERT_FALSE(device.isNull());
        if (!c.harm)
            first.resetLocalProfile();
        f.settle();
        f.state.reset();
        const QString file = f.home.stateFolder() + QStringLiteral("/state.json");
        if (c.harm)
            c.harm(file);

        AppState& second = f.start();
        if (!c.comesBack) {
            EXPECT_FALSE(second.profile());
            continue;
        }
        ASSERT_TRUE(second.profile());
        EXPECT_EQ(second.profile()->id, made.id);
        EXPECT_EQ(second.profile()->handle, made.handle);
        EXPECT_EQ(second.profile()->inviteCode, made.inviteCode);
        EXPECT_EQ(second.profile()->avatarDataURL, made.avatarDataURL);
        EXPECT_EQ(second.backendURL(), "https://board.example");
        EXPECT_EQ(second.thisComputer().id, device);
        EXPECT_FALSE(second.demoMode());
        ASSERT_TRUE(second.restoredProfileNotice());
        EXPECT_EQ(*second.restoredProfileNotice(), c.said);
        ASSERT_TRUE(f.stored().profile);
        EXPECT_EQ(f.stored().profile->id, made.id) << "written back to a new state file";
    }
}

// Removed on another computer, this one went on acting for the profile with the user id alone:
// it uploaded, made friends and kept adding the other computers' share to its own row. Now its
// key opens nothing: it says so, counts on its own, and asks the server nothing more, even
// after a restart, until the profile is reset here.
TEST(Computers, ARemovedComputerSaysSoAndStopsActingForTheProfile) {
    ServerProcess server;
    StateFixture laptop, desktop;
    laptop.home.writeLogs(laptop.clock);
    desktop.home.writeLogs(desktop.clock);
    AppState& a = laptop.start(server.url());
    a.setDemoMode(false);
    a.createProfile("ana");
    laptop.settle();
    await(a.refreshAll());
    AppState& b = desktop.start(server.url());
    b.setDemoMode(false);
    ASSERT_TRUE(await(b.useProfileWithCode(await(a.addAnotherComputer())->code)));
    desktop.settle();
    await(b.refreshAll());
    ASSERT_EQ(b.syncStatus(), "Synced");
    const qint64 own = b.currentTotal();
    ASSERT_GT(own, 0);
    EXPECT_EQ(b.leaderboardRows().at(0).totalTokens, 2 * own) << "both computers' figures";

    await(a.refreshComputers());
    ASSERT_EQ(a.computers().size(), 2u);
    const std::vector<ProfileComputer> listed = a.computers(); // removing changes the list
    for (const ProfileComputer& computer : listed)
        if (computer.id != a.thisComputer().id)
            await(a.removeComputer(computer.id));
    ASSERT_EQ(a.computers().size(), 1u);

    await(b.refreshAll());
    EXPECT_TRUE(b.computerRemoved());
    EXPECT_EQ(b.syncStatus(), AppState::computerRemovedStatus());
    ASSERT_EQ(b.leaderboardRows().size(), 1u);
    EXPECT_EQ(b.leaderboardRows().at(0).totalTokens, own) << "its own figures, no other computer's share";
    EXPECT_FALSE(await(b.sendFriendRequest("bo")));
    EXPECT_FALSE(await(b.addAnotherComputer()));
    EXPECT_EQ(b.syncStatus(), AppState::computerRemovedStatus());
    EXPECT_TRUE(desktop.stored().computerRemoved);

    // A restart remembers it, and asks the server nothing.
    desktop.state.reset();
    AppState& again = desktop.start();
    await(again.refreshAll());
    desktop.settle();
    EXPECT_TRUE(again.computerRemoved());
    EXPECT_EQ(again.syncStatus(), AppState::computerRemovedStatus());
    await(a.refreshAll());
    EXPECT_EQ(a.leaderboardRows().at(0).totalTokens, a.currentTotal()) << "nothing of the desktop came back";
    again.resetLocalProfile();
    EXPECT_FALSE(again.computerRemoved());
}

// An installation from before keys (its profile and computer on the server, no key anywhere)
// takes its key at its first start and keeps it in the keyring: from then on the profile
// answers nobody who holds only its id.
TEST(Computers, AnInstallationFromBeforeKeysTakesItsKeyAtItsFirstStart) {
    ServerProcess server;
    StateFixture f;
    f.home.writeLogs(f.clock);
    SyncClient before{&f.network};
    before.setMakesKeys(false);
    const UserProfile ana = await(before.upsertUser(UserProfile::make("ana"), server.url()));
    const QUuid device = QUuid::createUuid();
    await(before.uploadAggregates(ana, {}, server.url(), ThisComputer{device, "laptop"}));
    {
        AppData data = AppData::empty();
        data.demoMode = false;
        data.backendURL = server.url();
        data.profile = ana;
        data.deviceId = device;
        ASSERT_TRUE(f.home.store()->save(data));
    }
    AppState& state = f.start();
    await(state.refreshAll());
    f.settle();
    EXPECT_EQ(state.syncStatus(), "Synced");
    const auto key = keptComputerKey(f.home.stateFolder() + QStringLiteral("/state.json"), server.url());
    ASSERT_TRUE(key) << "kept in the keyring";
    EXPECT_EQ(key->device, device) << "the same computer, not a new one";
    EXPECT_EQ(errorOf(before.fetchLeaderboard(ana, Timeframe::today, server.url())),
              "This profile's computers each prove themselves with a key, and this one sent none: update "
              "Burnboard on it.");
    // The next start reads the same key.
    f.state.reset();
    AppState& next = f.start();
    await(next.refreshAll());
    f.settle();
    EXPECT_EQ(next.syncStatus(), "Synced");
    EXPECT_EQ(keptComputerKey(f.home.stateFolder() + QStringLiteral("/state.json"), server.url()), key);
    await(next.refreshComputers());
    ASSERT_EQ(next.computers().size(), 1u);
    EXPECT_EQ(next.computers()[0].id, device);
}

// A key went to every server the app was pointed at, so a server an invitation chose could act
// on the first one. Each server has its own key, and no other ever sees it.
TEST(Computers, EachServerGetsAKeyOfItsOwn) {
    ServerProcess first, second;
    StateFixture f;
    AppState& state = f.start(first.url());
    state.setDemoMode(false);
    state.createProfile("ana");
    f.settle();
    await(state.refreshAll());
    const QString file = f.home.stateFolder() + QStringLiteral("/state.json");
    const auto firstKey = keptComputerKey(file, first.url());
    ASSERT_TRUE(firstKey);
    state.setBackendURL(second.url());
    await(state.refreshAll());
    f.settle();
    EXPECT_EQ(state.syncStatus(), "Synced");
    const auto secondKey = keptComputerKey(file, second.url());
    ASSERT_TRUE(secondKey);
    EXPECT_NE(secondKey->key, firstKey->key);
    SyncClient probe{&f.network};
    probe.setComputerKey(state.profile()->id, *firstKey);
    EXPECT_EQ(errorOf(probe.fetchFriends(*state.profile(), second.url())),
              "The server does not know this computer's key.")
        << "the first server's key never reached the second";
    EXPECT_TRUE(await(probe.fetchFriends(*state.profile(), first.url())).empty()) << "and still opens the first";
}

// Friends see the sum of the profile's computers: so does the user, in their own row and in
// the tray, with this computer's figures as fresh as its logs.
TEST(Computers, TheUsersOwnRowIsEveryComputerOfTheProfile) {
    ServerProcess server;
    StateFixture f;
    f.home.writeLogs(f.clock);
    AppState& state = f.start(server.url());
    state.setDemoMode(false);
    state.createProfile("ana");
    f.settle();
    await(state.refreshAll());
    const qint64 here = state.leaderboardRows().at(0).totalTokens;
    ASSERT_GT(here, 0);
    const std::vector<TokenAggregate> desk{
        {CodingApp::codex, Timeframe::today, state.aggregatesForSync()[0].periodStart, 5000}};
    SyncClient deskClient{&f.network};
    await(deskClient.redeemTransferCode(await(state.addAnotherComputer())->code, server.url()));
    await(deskClient.uploadAggregates(*state.profile(), desk, server.url()));
    await(state.registerAndRefresh());
    ASSERT_TRUE(state.leaderboardRows().at(0).isCurrentUser);
    EXPECT_EQ(state.leaderboardRows().at(0).totalTokens, here + 5000);
    EXPECT_EQ(state.menuBarEntries().at(0).tokens, here + 5000);
    // The big figure read this computer's alone while the row read both.
    EXPECT_EQ(state.currentProfileTotal(), here + 5000);
    EXPECT_EQ(state.currentTotal(), here);
    // More work here shows at once, the other computer's share still added.
    f.home.write(".claude/projects/app/more.jsonl",
                 "{\"timestamp\":\"" + json::dateText(f.clock).toUtf8() +
                     "\",\"message\":{\"usage\":{\"input_tokens\":7,\"output_tokens\":1}}}\n");
    await(state.refreshUsage());
    EXPECT_EQ(state.leaderboardRows().at(0).totalTokens, here + 8 + 5000);
}

// A picture set on one computer is the profile's: another computer's registrations take it
// instead of putting back the one it had, and a picture set there goes up in turn.
TEST(Computers, APictureSetOnOneComputerIsTheProfilesOnEvery) {
    ServerProcess server;
    StateFixture laptop, desktop;
    AppState& a = laptop.start(server.url());
    a.setDemoMode(false);
    a.createProfile("ana");
    laptop.settle();
    await(a.registerAndRefresh());
    AppState& b = desktop.start(server.url());
    ASSERT_TRUE(await(b.useProfileWithCode(await(a.addAnotherComputer())->code)));
    desktop.settle();

    const QString red = QStringLiteral("data:image/jpeg;base64,UkVE"),
                  blue = QStringLiteral("data:image/jpeg;base64,QkxV");
    a.setProfileAvatarDataURL(red);
    laptop.settle();
    await(b.registerAndRefresh());
    EXPECT_EQ(b.profile()->avatarDataURL, red);
    EXPECT_EQ(await(laptop.client.upsertUser(*a.profile(), server.url(), true)).avatarDataURL, red)
        << "the desktop did not put its old picture back";
    b.setProfileAvatarDataURL(blue);
    desktop.settle();
    await(a.registerAndRefresh());
    EXPECT_EQ(a.profile()->avatarDataURL, blue);
    b.setProfileAvatarDataURL(std::nullopt);
    desktop.settle();
    await(a.registerAndRefresh());
    EXPECT_EQ(a.profile()->avatarDataURL, std::nullopt) << "a removed picture is removed everywhere";
    EXPECT_FALSE(desktop.stored().pictureUnsent);
}
