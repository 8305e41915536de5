#include "Database.h"
#include "PostgresDatabase.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

using burnboard::server::Database;
using burnboard::server::PostgresDatabase;
using burnboard::test::TestDatabase;

// What the server says about where its data is never shows a password.
TEST(DatabaseLocation, MessagesNameTheDatabaseWithoutItsPassword) {
    struct Case {
        const char* location;
        const char* described;
        bool password, keywords;
    } cases[] = {
        {"/var/lib/burnboard-server/leaderboard.sqlite3", "/var/lib/burnboard-server/leaderboard.sqlite3", false,
         false},
        {"/srv/a=b.sqlite3", "/srv/a=b.sqlite3", false, false},
        {"postgresql://ana:s3cret@db.example:5433/board", "PostgreSQL database board on db.example:5433", true, false},
        {"postgres://ana@db.example/board?sslmode=require", "PostgreSQL database board on db.example", false, false},
        {"postgresql:///board?host=/run/postgresql&password=s3cret", "PostgreSQL database board on /run/postgresql",
         true, false},
        {"postgresql://[::1", "a PostgreSQL URI that cannot be read", false, false},
        // Not taken: as a file name it would be a SQLite file named after the password.
        {"host=db.example password=s3cret", "host=db.example password=s3cret", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(Database::hasPassword(c.location), c.password);
        EXPECT_EQ(Database::isPostgresKeywords(c.location), c.keywords);
        if (c.keywords)
            continue;
        EXPECT_EQ(Database::describe(c.location), c.described);
        EXPECT_EQ(Database::describe(c.location).find("s3cret"), std::string::npos);
    }
}

TEST(DatabaseLocation, PlaceholdersAreNumberedForPostgres) {
    struct Case {
        const char* sql;
        const char* numbered;
        int count;
    } cases[] = {
        {"SELECT 1 FROM t WHERE a = ? AND b = ?", "SELECT 1 FROM t WHERE a = $1 AND b = $2", 2},
        {"SELECT 1 WHERE a = ?1 OR b = ?1 OR c = ?12", "SELECT 1 WHERE a = $1 OR b = $1 OR c = $12", 12},
        {"UPDATE t SET s = 'why?' WHERE k = ?", "UPDATE t SET s = 'why?' WHERE k = $1", 1},
        {"SELECT 1", "SELECT 1", 0},
        {"SELECT 1 WHERE a = ?2 AND b = ?", "SELECT 1 WHERE a = $2 AND b = $3", 3},
    };
    for (const Case& c : cases) {
        int count = -1;
        EXPECT_EQ(PostgresDatabase::numberedPlaceholders(c.sql, &count), c.numbered);
        EXPECT_EQ(count, c.count) << c.sql;
    }
}

// On both engines: a transaction that lost to another runs again from a clean start, up to
// its limit, and then reports the conflict.
TEST(DatabaseTransaction, ALosingTransactionRunsAgainUpToItsLimit) {
    using burnboard::server::ConflictError;
    TestDatabase database;
    auto db = Database::open(database.path());
    db->exec("CREATE TABLE runs(n INTEGER NOT NULL)");
    struct Case {
        int losses, runs;
        bool reported;
        std::int64_t rows;
    } cases[] = {
        {0, 1, false, 1},
        {1, 2, false, 1},
        {Database::maxAttempts - 1, Database::maxAttempts, false, 1},
        {Database::maxAttempts, Database::maxAttempts, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.losses);
        db->exec("DELETE FROM runs");
        int runs = 0;
        bool reported = false;
        try {
            db->transaction([&] {
                db->prepare("INSERT INTO runs(n) VALUES(?)").bind(1, std::int64_t(++runs)).run();
                if (runs <= c.losses)
                    throw ConflictError("lost");
            });
        } catch (const ConflictError&) {
            reported = true;
        }
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(reported, c.reported);
        auto count = db->prepare("SELECT count(*) FROM runs");
        count.step();
        EXPECT_EQ(count.integer(0), c.rows) << "only the run that committed left its row";
    }
}

// Failures are logged, and the data holds ids, which are credentials.
TEST(DatabaseTransaction, ErrorsNeverQuoteTheValues) {
    TestDatabase database;
    auto db = Database::open(database.path());
    db->exec("CREATE TABLE people(id TEXT PRIMARY KEY, boss TEXT REFERENCES people(id))");
    db->prepare("INSERT INTO people(id) VALUES(?)").bind(1, std::string("secret-id-1")).run();
    const char* failing[] = {
        "INSERT INTO people(id) VALUES(?1)",            // a key taken
        "INSERT INTO people(id, boss) VALUES('x', ?1)", // a reference to nobody (SQLite: foreign keys are on)
    };
    const std::string values[] = {"secret-id-1", "secret-id-2"};
    for (int i = 0; i < 2; ++i) {
        try {
            db->prepare(failing[i]).bind(1, values[i]).run();
            ADD_FAILURE() << failing[i] << " succeeded";
        } catch (const burnboard::server::DatabaseError& error) {
            EXPECT_EQ(std::string(error.what()).find("secret-id"), std::string::npos) << error.what();
        }
    }
}
