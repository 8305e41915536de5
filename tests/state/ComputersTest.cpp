// One profile on several computers, as the state object sees it: the copy of the profile in
// the real Secret Service, and uploads of a computer the profile no longer has.
#include "support/Await.h"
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

// Removed from another computer, this one's uploads are refused; the status line says why.
TEST(Computers, AComputerRemovedElsewhereSaysSoWhenItUploads) {
    ServerProcess server;
    StateFixture f;
    f.home.writeLogs(f.clock);
    AppState& state = f.start(server.url());
    state.setDemoMode(false);
    state.createProfile("ana");
    f.settle();
    await(state.refreshAll());
    ASSERT_EQ(state.syncStatus(), "Synced");
    await(state.refreshComputers());
    ASSERT_EQ(state.computers().size(), 1u);
    EXPECT_EQ(state.computers()[0].id, state.thisComputer().id);
    // What the other computer does: the same profile, another id.
    await(f.client.removeComputer(*state.profile(), state.thisComputer().id, server.url()));
    // More work here: the new totals go up, and are refused.
    f.home.write(".claude/projects/app/more.jsonl",
                 "{\"timestamp\":\"" + json::dateText(f.clock).toUtf8() +
                     "\",\"message\":{\"usage\":{\"input_tokens\":7,\"output_tokens\":1}}}\n");
    await(state.refreshAll());
    EXPECT_EQ(state.syncStatus(), "Aggregate sync failed: This computer was removed from your profile on another "
                                  "computer. To count it again, add it with a code from a computer that still has "
                                  "the profile.");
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
    await(f.client.uploadAggregates(*state.profile(), desk, server.url(), ThisComputer{QUuid::createUuid(), "desk"}));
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
