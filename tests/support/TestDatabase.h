#pragma once

#include <QString>
#include <QTemporaryDir>

#include <string>

namespace burnboard::test {

// A leaderboard database of one test's own. With BURNBOARD_TEST_ENGINE=postgres it is a
// schema of its own in the cluster that scripts/with-postgres.sh started, dropped at the end;
// otherwise a SQLite file in a temporary folder.
class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;

    // What --db takes.
    const QString& location() const { return m_location; }
    std::string path() const { return m_location.toStdString(); }

    // True when the server tests run against PostgreSQL.
    static bool postgres();

private:
    QTemporaryDir m_dir;
    QString m_location;
    std::string m_schema;
};

} // namespace burnboard::test
