#include "TestDatabase.h"

#include "Database.h"

#include <QUuid>

#include <cstdlib>
#include <stdexcept>

namespace burnboard::test {

namespace {
std::string cluster() {
    const char* uri = std::getenv("BURNBOARD_TEST_POSTGRES");
    if (!uri || !*uri)
        throw std::runtime_error("BURNBOARD_TEST_ENGINE=postgres needs the cluster of scripts/with-postgres.sh "
                                 "(scripts/run-tests.sh starts it)");
    return uri;
}
} // namespace

bool TestDatabase::postgres() {
    const char* engine = std::getenv("BURNBOARD_TEST_ENGINE");
    return engine && std::string(engine) == "postgres";
}

TestDatabase::TestDatabase() {
    if (!postgres()) {
        m_location = m_dir.filePath(QStringLiteral("leaderboard.sqlite3"));
        return;
    }
    const std::string base = cluster();
    m_schema = "test_" + QUuid::createUuid().toString(QUuid::Id128).toStdString();
    server::Database::open(base)->exec(("CREATE SCHEMA " + m_schema).c_str());
    m_location = QString::fromStdString(base + (base.find('?') == std::string::npos ? "?" : "&") +
                                        "options=-csearch_path%3D" + m_schema);
}

TestDatabase::~TestDatabase() {
    if (m_schema.empty())
        return;
    try {
        server::Database::open(cluster())->exec(("DROP SCHEMA " + m_schema + " CASCADE").c_str());
    } catch (const std::exception&) {
        // The cluster goes away with the run anyway.
    }
}

} // namespace burnboard::test
