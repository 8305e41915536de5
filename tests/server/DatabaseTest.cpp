#include "Database.h"
#include "PostgresDatabase.h"

#include <gtest/gtest.h>

using burnboard::server::Database;
using burnboard::server::PostgresDatabase;

// What the server says about where its data is never shows a password.
TEST(DatabaseLocation, MessagesNameTheDatabaseWithoutItsPassword) {
    struct Case {
        const char* location;
        const char* described;
        bool password;
    } cases[] = {
        {"/var/lib/burnboard-server/leaderboard.sqlite3", "/var/lib/burnboard-server/leaderboard.sqlite3", false},
        {"postgresql://ana:s3cret@db.example:5433/board", "PostgreSQL database board on db.example:5433", true},
        {"postgres://ana@db.example/board?sslmode=require", "PostgreSQL database board on db.example", false},
        {"postgresql:///board?host=/run/postgresql&password=s3cret", "PostgreSQL database board on /run/postgresql", true},
        {"postgresql://[::1", "a PostgreSQL URI that cannot be read", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(Database::describe(c.location), c.described);
        EXPECT_EQ(Database::hasPassword(c.location), c.password);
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
    };
    for (const Case& c : cases) {
        int count = -1;
        EXPECT_EQ(PostgresDatabase::numberedPlaceholders(c.sql, &count), c.numbered);
        EXPECT_EQ(count, c.count) << c.sql;
    }
}
