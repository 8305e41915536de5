#include "Schema.h"
#include "Database.h"
#include "LeaderboardService.h"
#include "support/ServerProcess.h"
#include "support/TestDatabase.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <thread>

using namespace burnboard::server;
using burnboard::test::TestDatabase;

namespace {

std::vector<int> versionsIn(const std::string& path) {
    auto opened = Database::open(path);
    Database& db = *opened;
    auto rows = db.prepare("SELECT version FROM schema_version");
    std::vector<int> versions;
    while (rows.step())
        versions.push_back(static_cast<int>(rows.integer(0)));
    return versions;
}

} // namespace

TEST(Schema, ANewDatabaseGetsTheLatestVersion) {
    TestDatabase database;
    const std::string path = database.path();
    LeaderboardService service(path);
    EXPECT_EQ(versionsIn(path), std::vector<int>{Schema::latestVersion()});
}

TEST(Schema, ADatabaseFromBeforeVersionsIsUpgradedWithItsData) {
    if (TestDatabase::postgres())
        GTEST_SKIP() << "PostgreSQL databases have had a version from the start";
    TestDatabase database;
    const std::string path = database.path();
    {
        // The tables as the servers that kept no version made them, with a user in them.
        auto opened = Database::open(path);
        Database& db = *opened;
        db.exec("CREATE TABLE settings(key TEXT PRIMARY KEY, value BLOB NOT NULL);"
                "CREATE TABLE users(id TEXT PRIMARY KEY, handle TEXT NOT NULL, handle_key TEXT NOT NULL UNIQUE,"
                "  invite_code TEXT NOT NULL UNIQUE, avatar TEXT, created_at INTEGER NOT NULL);"
                "CREATE TABLE requests(from_id TEXT NOT NULL REFERENCES users(id), to_id TEXT NOT NULL REFERENCES "
                "users(id),"
                "  status TEXT NOT NULL, created_at INTEGER NOT NULL, PRIMARY KEY(from_id, to_id));"
                "CREATE INDEX requests_to ON requests(to_id);"
                "CREATE TABLE aggregates(user_id TEXT NOT NULL REFERENCES users(id), app TEXT NOT NULL,"
                "  timeframe TEXT NOT NULL, period_start INTEGER NOT NULL, tokens INTEGER NOT NULL,"
                "  PRIMARY KEY(user_id, app, timeframe));"
                "INSERT INTO settings VALUES('alias-secret', 'kept');"
                "INSERT INTO users VALUES('6F9619FF-8B86-D011-B42D-00C04FC964FF', 'ana', 'ana', 'AAAA2345', NULL, 1);");
    }
    LeaderboardService service(path);
    EXPECT_EQ(versionsIn(path), std::vector<int>{Schema::latestVersion()});
    EXPECT_EQ(service.inviterHandle("AAAA2345"), QString("ana"));
    auto opened = Database::open(path);
    Database& db = *opened;
    auto secret = db.prepare("SELECT value FROM settings WHERE key = 'alias-secret'");
    ASSERT_TRUE(secret.step());
    EXPECT_EQ(secret.text(0), "kept") << "aliases stay what friends already saw";
}

TEST(Schema, ADatabaseOfANewerServerIsRefused) {
    TestDatabase database;
    const std::string path = database.path();
    { LeaderboardService service(path); }
    {
        auto opened = Database::open(path);
        Database& db = *opened;
        db.exec("UPDATE schema_version SET version = version + 1");
    }
    EXPECT_THROW(LeaderboardService{path}, DatabaseError);

    QProcess server;
    server.start(QStringLiteral(BURNBOARD_SERVER),
                 {"--listen", QStringLiteral("127.0.0.1:%1").arg(burnboard::test::freeLoopbackPort()), "--db",
                  QString::fromStdString(path)});
    ASSERT_TRUE(server.waitForFinished(10'000));
    EXPECT_EQ(server.exitCode(), 1);
    EXPECT_TRUE(server.readAllStandardError().contains("newer than this server knows"));
    EXPECT_EQ(versionsIn(path), std::vector<int>{Schema::latestVersion() + 1}) << "left as it was";
}

TEST(Schema, ServersStartingTogetherUpgradeOnce) {
    TestDatabase database;
    const std::string path = database.path();
    std::vector<std::thread> starts;
    std::atomic<int> failures{0};
    for (int i = 0; i < 4; ++i)
        starts.emplace_back([&] {
            try {
                LeaderboardService service(path);
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
                ++failures;
            }
        });
    for (std::thread& t : starts)
        t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(versionsIn(path), std::vector<int>{Schema::latestVersion()});
}
