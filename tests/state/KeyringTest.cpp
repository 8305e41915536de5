// The app and a locked keyring, on the real Secret Service of a private session: a start asks
// to unlock it only for what changed, and what waits for it goes on once it opens.
#include "storage/KeychainStore.h"
#include "support/Await.h"
#include "support/HttpTestServer.h"
#include "support/KeyringControl.h"
#include "support/ServerProcess.h"
#include "support/StateFixture.h"

using namespace burnboard;
using namespace burnboard::test;

namespace {
std::optional<QString> keptBackend(const QString& stateFile) {
    const auto kept = ProfileSecret::read(stateFile);
    return kept ? std::optional(kept->backendURL) : std::nullopt;
}
} // namespace

// What a user with automatic login meets at every start: the login keyring locked until
// something asks to open it. Nothing at start may ask, but a Cursor read, once.
TEST(Keyring, AStartAsksToUnlockOnlyForWhatChanged) {
    enum class Since { unchanged, serverChanged, cursorKey };
    const struct {
        const char* name;
        bool locked;
        Since since;
        int unlocks, prompts, writes;
    } cases[] = {
        {"unlocked, profile unchanged", false, Since::unchanged, 0, 0, 0},
        // The copy, then the key for the new server (a key goes to one server only).
        {"unlocked, server changed", false, Since::serverChanged, 0, 0, 2},
        {"unlocked, Cursor key set", false, Since::cursorKey, 0, 0, 0},
        {"locked, profile unchanged", true, Since::unchanged, 0, 0, 0},
        // Written once the keyring opens, below.
        {"locked, server changed", true, Since::serverChanged, 0, 0, 0},
        // Cursor needs its key: asked once, and not again while the app runs.
        {"locked, Cursor key set", true, Since::cursorKey, 1, 1, 0},
    };
    ServerProcess board;
    HttpTestServer cursor;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unlockKeyring();
        StateFixture f;
        f.cursorURL = cursor.baseURL();
        const qint64 recent = f.clock.addSecs(-60).toMSecsSinceEpoch();
        cursor.script({{200, QStringLiteral(R"({"usageEvents":[{"timestamp":"%1","tokenUsage":{"totalTokens":700}}]})")
                                 .arg(recent)
                                 .toStdString()}});
        ConnectionSecrets::deleteAPIKey(CodingApp::cursor);
        if (c.since == Since::cursorKey)
            ConnectionSecrets::saveAPIKey(QStringLiteral("key_cursor"), CodingApp::cursor);
        const QString stateFile = f.home.stateFolder() + QStringLiteral("/state.json");
        {
            AppState& first = f.start(board.url());
            first.setDemoMode(false);
            first.createProfile("ana");
            f.settle();
            ASSERT_EQ(keptBackend(stateFile), board.url());
            f.state.reset();
        }
        if (c.since == Since::serverChanged) {
            // Changed while the app was not running (an older version, or by hand).
            AppData edited = f.home.store()->load();
            edited.backendURL = QStringLiteral("http://127.0.0.1:2");
            f.home.store()->save(edited);
        }
        if (c.locked)
            lockKeyring();

        SecretServiceCalls calls;
        AppState& state = f.start();
        await(state.refreshAll()); // what the app does once it is up
        f.settle();
        EXPECT_EQ(calls.count("Unlock"), c.unlocks);
        EXPECT_EQ(calls.count("Prompt"), c.prompts);
        EXPECT_EQ(calls.count("CreateItem"), c.writes);
        EXPECT_EQ(state.hasAPIKey(CodingApp::cursor), c.since == Since::cursorKey) << "known without unlocking";
        ASSERT_TRUE(state.profile()) << "counts and the board never wait for the keyring";

        if (c.since == Since::cursorKey && c.locked) {
            EXPECT_EQ(state.sourceHealth().at(CodingApp::cursor).error, "waits for the system keyring to be unlocked");
            await(state.refreshAll());
            f.settle();
            EXPECT_EQ(calls.count("Unlock"), 1) << "asked once while the app runs";
        }
        if (!c.locked)
            continue;
        // The user's session unlocks it: what waited is done without a question.
        // This computer's key for the board is in the keyring too: nothing goes to the server
        // before it is read, and everything once it is.
        if (c.since != Since::cursorKey) {
            EXPECT_EQ(state.syncStatus(), "Waiting for the keyring to be unlocked: this computer's key for the server "
                                          "is kept there.");
        }
        unlockKeyring();
        if (c.since == Since::unchanged) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return state.syncStatus() == "Synced"; }, 10'000))
                << state.syncStatus().toStdString();
        }
        if (c.since == Since::serverChanged) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return calls.count("CreateItem") >= 1; }, 10'000));
            EXPECT_EQ(keptBackend(stateFile), "http://127.0.0.1:2");
            f.settle();
            EXPECT_TRUE(f.stored().keyringCopy) << "remembered, so the next start writes nothing";
        }
        if (c.since == Since::cursorKey) {
            const auto cursorRead = [&] {
                const auto it = state.sourceHealth().find(CodingApp::cursor);
                return it != state.sourceHealth().end() && it->second.fetched;
            };
            EXPECT_TRUE(QTest::qWaitFor(cursorRead, 10'000)) << "read again once the keyring opened";
        }
        EXPECT_EQ(calls.count("Unlock"), c.unlocks);
        EXPECT_EQ(calls.count("Prompt"), c.prompts);
    }
    unlockKeyring();
    ConnectionSecrets::deleteAPIKey(CodingApp::cursor);
}
