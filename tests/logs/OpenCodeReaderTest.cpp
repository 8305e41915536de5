#include "logs/OpenCodeReader.h"
#include "logs/LogReadCache.h"
#include "support/TempDir.h"

#include <QDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <map>

using namespace burnboard;
using burnboard::test::TempDir;

namespace {

const QDateTime distantPast(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);

// A database laid out as OpenCode lays out its own, in write-ahead-log mode.
class Store {
public:
    explicit Store(const QString& path) {
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &m_db), SQLITE_OK);
        run("PRAGMA journal_mode=WAL");
        run("CREATE TABLE IF NOT EXISTS session (id TEXT PRIMARY KEY, project_id TEXT, title TEXT, "
            "time_created INTEGER, time_updated INTEGER)");
        run("CREATE TABLE IF NOT EXISTS message (id TEXT PRIMARY KEY, session_id TEXT NOT NULL, time_created "
            "INTEGER NOT NULL, time_updated INTEGER NOT NULL, data TEXT NOT NULL)");
        run("CREATE TABLE IF NOT EXISTS part (id TEXT PRIMARY KEY, message_id TEXT NOT NULL, session_id TEXT NOT "
            "NULL, time_created INTEGER NOT NULL, time_updated INTEGER NOT NULL, data TEXT NOT NULL)");
    }
    ~Store() { sqlite3_close(m_db); }
    void run(const std::string& sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
    }
    void insert(const char* table, const std::string& id, const std::string& data, long long updated,
                const std::string& messageId = {}) {
        sqlite3_stmt* statement = nullptr;
        const std::string sql =
            std::string("INSERT OR REPLACE INTO ") + table +
            (messageId.empty() ? " (id, session_id, time_created, time_updated, data) VALUES (?1, 'ses_1', ?2, ?2, ?3)"
                               : " (id, session_id, time_created, time_updated, data, message_id) VALUES (?1, "
                                 "'ses_1', ?2, ?2, ?3, ?4)");
        ASSERT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db);
        sqlite3_bind_text(statement, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 2, updated);
        sqlite3_bind_text(statement, 3, data.c_str(), -1, SQLITE_TRANSIENT);
        if (!messageId.empty())
            sqlite3_bind_text(statement, 4, messageId.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(m_db);
        sqlite3_finalize(statement);
    }

private:
    sqlite3* m_db = nullptr;
};

std::string tokens(int input, int output, int reasoning, int read, int write, int total = -1) {
    std::string t = R"({"input":)" + std::to_string(input) + R"(,"output":)" + std::to_string(output) +
                    R"(,"reasoning":)" + std::to_string(reasoning) + R"(,"cache":{"read":)" + std::to_string(read) +
                    R"(,"write":)" + std::to_string(write) + "}";
    if (total >= 0)
        t += R"(,"total":)" + std::to_string(total);
    return t + "}";
}

// An assistant message as a row holds it (without its id), or as its own file (with it).
std::string assistant(long long created, const std::string& tokenText, const std::string& id = {}) {
    std::string out = "{";
    if (!id.empty())
        out += R"("id":")" + id + R"(","sessionID":"ses_1",)";
    return out + R"("role":"assistant","time":{"created":)" + std::to_string(created) + R"(,"completed":)" +
           std::to_string(created + 4000) +
           R"(},"parentID":"msg_u","modelID":"claude-sonnet-4-5","providerID":"anthropic","mode":"build","cost":0.01,"tokens":)" +
           tokenText + R"(,"finish":"stop"})";
}

std::string step(const std::string& tokenText, const std::string& id = {}, const std::string& messageId = {}) {
    std::string out = "{";
    if (!id.empty())
        out += R"("id":")" + id + R"(","messageID":")" + messageId + R"(",)";
    return out + R"("type":"step-finish","reason":"tool-calls","cost":0.004,"tokens":)" + tokenText + "}";
}

// Tokens per message id, from the events' totals (each event is one answer).
std::map<qint64, qint64> byTime(const std::vector<TokenUsageEvent>& events) {
    std::map<qint64, qint64> out;
    for (const TokenUsageEvent& e : events) {
        EXPECT_EQ(e.app, CodingApp::openCode);
        out[e.timestamp.toMSecsSinceEpoch()] += e.tokens;
    }
    return out;
}

constexpr long long t0 = 1767225600000; // 2026-01-01

} // namespace

// An answer is the sum of its steps: the message keeps only the last step's figures. Input
// leaves out the cache, output the reasoning (except in rows from before that, which their
// total shows). A message kept in the database and the older files, or copied into the
// newer table, counts once.
TEST(OpenCode, AnAnswerIsItsStepsOnceWhicheverStoreHoldsIt) {
    TempDir data;
    {
        Store db(data.filePath("opencode.db"));
        // Two steps; the message repeats the last.
        db.insert("message", "msg_a", assistant(t0, tokens(10, 20, 5, 1000, 100)), t0 + 5000);
        db.insert("part", "prt_a1", step(tokens(50, 10, 0, 800, 300)), t0 + 2000, "msg_a");
        db.insert("part", "prt_a2", step(tokens(10, 20, 5, 1000, 100)), t0 + 5000, "msg_a");
        db.insert("part", "prt_a3", R"({"type":"text","text":"the step-finish tokens: 999"})", t0 + 5000, "msg_a");
        // No steps: the message's own figures.
        db.insert("message", "msg_b", assistant(t0 + 60000, tokens(7, 3, 0, 0, 0)), t0 + 61000);
        // Reasoning still inside the output: the total says so.
        db.insert("message", "msg_c", assistant(t0 + 120000, tokens(100, 50, 30, 0, 0, 150)), t0 + 121000);
        db.insert("message", "msg_u", R"({"role":"user","time":{"created":1767225600000},"tokens":{"input":9}})", t0);
        // The newer table: the migrated copy of an answer under its id, and a new step row.
        db.run("CREATE TABLE session_message (id TEXT PRIMARY KEY, session_id TEXT, type TEXT, seq INTEGER, "
               "time_created INTEGER, time_updated INTEGER, data TEXT)");
        db.run("INSERT INTO session_message VALUES ('msg_a','ses_1','assistant',1,1,1," + std::string("'") +
               assistant(t0, tokens(10, 20, 5, 1000, 100)) + "')");
        db.run("INSERT INTO session_message VALUES ('evt_9','ses_1','assistant',2,1,1," + std::string("'") +
               R"({"agent":"build","model":{"id":"gpt-5","providerID":"openai"},"tokens":)" + tokens(40, 2, 8, 0, 0) +
               R"(,"time":{"created":1767229200000,"completed":1767229201000}})" + "')");
        db.run("INSERT INTO session_message VALUES ('evt_u','ses_1','user',3,1,1,'{\"text\":\"hi\"}')");
    }
    // The older files: the same answer with its steps, and one only they hold.
    data.write("storage/message/ses_1/msg_a.json",
               QByteArray::fromStdString(assistant(t0, tokens(10, 20, 5, 1000, 100), "msg_a")));
    data.write("storage/part/msg_a/prt_a1.json",
               QByteArray::fromStdString(step(tokens(50, 10, 0, 800, 300), "prt_a1", "msg_a")));
    data.write("storage/part/msg_a/prt_a2.json",
               QByteArray::fromStdString(step(tokens(10, 20, 5, 1000, 100), "prt_a2", "msg_a")));
    data.write("storage/message/ses_0/msg_old.json",
               QByteArray::fromStdString(assistant(t0 - 86400000, tokens(1, 1, 0, 0, 0), "msg_old")));
    data.write("storage/part/msg_old/prt_o1.json",
               QByteArray::fromStdString(step(tokens(4, 4, 0, 0, 0), "prt_o1", "msg_old")));
    data.write("storage/part/msg_old/prt_o2.json",
               QByteArray::fromStdString(step(tokens(1, 1, 0, 0, 0), "prt_o2", "msg_old")));
    data.write("storage/session/prj/ses_1.json", R"({"id":"ses_1","tokens":{"input":99999}})");

    std::vector<std::string> listed;
    const auto events = OpenCodeReader("source").events(
        distantPast, {data.filePath("opencode.db"), data.filePath("storage")}, nullptr, nullptr, &listed);
    const std::map<qint64, qint64> expected{
        {t0 - 86400000 + 4000, 8 + 2},
        {t0 + 4000, (50 + 10 + 800 + 300) + (10 + 20 + 5 + 1000 + 100)},
        {t0 + 64000, 10},
        {t0 + 124000, 150},
        {1767229201000, 50},
    };
    EXPECT_EQ(byTime(events), expected);
    EXPECT_EQ(events.size(), expected.size());
    EXPECT_EQ(events.front().sourceDescription, "source");
    EXPECT_EQ(listed.front(), data.filePath("opencode.db").toStdString());
}

// `opencode run -c --fork` copies every answer and its steps into the new session under new
// ids, with the same times and figures (and the newer table's fork projection does the same):
// a run and its fork that billed 5,050 tokens were counted as 7,070.
TEST(OpenCode, AForkedSessionsCopiesCountOnce) {
    TempDir data;
    const QStringList paths{data.filePath("opencode.db")};
    {
        // The original session: one answer in two steps, one without steps.
        Store db(data.filePath("opencode.db"));
        db.insert("message", "msg_01a", assistant(t0, tokens(100, 20, 0, 900, 0)), t0 + 5000);
        db.insert("part", "prt_01a1", step(tokens(1000, 10, 0, 0, 0)), t0 + 2000, "msg_01a");
        db.insert("part", "prt_01a2", step(tokens(100, 20, 0, 900, 0)), t0 + 5000, "msg_01a");
        db.insert("message", "msg_01b", assistant(t0 + 60000, tokens(7, 3, 0, 0, 0)), t0 + 61000);
    }
    const auto original = OpenCodeReader("source").events(distantPast, paths, nullptr, nullptr);
    ASSERT_EQ(original.size(), 2u);
    {
        Store db(data.filePath("opencode.db"));
        // The fork: the same rows under later ids.
        db.insert("message", "msg_09a", assistant(t0, tokens(100, 20, 0, 900, 0)), t0 + 90000);
        db.insert("part", "prt_09a1", step(tokens(1000, 10, 0, 0, 0)), t0 + 90000, "msg_09a");
        db.insert("part", "prt_09a2", step(tokens(100, 20, 0, 900, 0)), t0 + 90000, "msg_09a");
        db.insert("message", "msg_09b", assistant(t0 + 60000, tokens(7, 3, 0, 0, 0)), t0 + 90000);
        // The fork goes on: an answer of its own counts, even one of the same size.
        db.insert("message", "msg_09c", assistant(t0 + 120000, tokens(7, 3, 0, 0, 0)), t0 + 125000);
        // The newer table's projection of the fork, under ids of its own.
        db.run("CREATE TABLE session_message (id TEXT PRIMARY KEY, session_id TEXT, type TEXT, seq INTEGER, "
               "time_created INTEGER, time_updated INTEGER, data TEXT)");
        db.run("INSERT INTO session_message VALUES ('evt_f1','ses_2','assistant',1,1,1,'" +
               assistant(t0 + 60000, tokens(7, 3, 0, 0, 0)) + "')");
    }
    const auto events = OpenCodeReader("source").events(distantPast, paths, nullptr, nullptr);
    const std::map<qint64, qint64> expected{
        {t0 + 4000, (1000 + 10) + (100 + 20 + 900)},
        {t0 + 64000, 10},
        {t0 + 124000, 10},
    };
    EXPECT_EQ(byTime(events), expected);
    ASSERT_EQ(events.size(), expected.size()) << "each answer once";
    // Under the original's ids: what was counted before the fork stays the same events.
    EXPECT_EQ(events[0].id, original[0].id);
    EXPECT_EQ(events[1].id, original[1].id);
}

// The reader takes a snapshot and lets go: a writer in the middle of a transaction is neither
// waited for nor held up, and the next read gives only rows updated since, added to the rest.
TEST(OpenCode, ReadingNeverHoldsUpTheWriterAndGoesOnFromTheLastRead) {
    TempDir data;
    const QString path = data.filePath("opencode-beta.db");
    Store writer(path);
    writer.insert("message", "msg_a", assistant(t0, tokens(10, 20, 0, 0, 0)), t0 + 5000);
    writer.insert("part", "prt_a1", step(tokens(10, 20, 0, 0, 0)), t0 + 5000, "msg_a");

    LogReadCache cache;
    const OpenCodeReader reader("source");
    writer.run("BEGIN IMMEDIATE");
    writer.insert("part", "prt_a2", step(tokens(1, 1, 0, 0, 0)), t0 + 6000, "msg_a");
    EXPECT_EQ(byTime(reader.events(distantPast, {path}, &cache)), (std::map<qint64, qint64>{{t0 + 4000, 30}}));
    writer.run("COMMIT"); // not blocked by the reader
    writer.insert("message", "msg_b", assistant(t0 + 60000, tokens(7, 3, 0, 0, 0)), t0 + 61000);
    EXPECT_EQ(byTime(reader.events(distantPast, {path}, &cache)),
              (std::map<qint64, qint64>{{t0 + 4000, 32}, {t0 + 64000, 10}}));
    // A session deleted in OpenCode was still spent while the app runs.
    writer.run("DELETE FROM message WHERE id = 'msg_b'");
    EXPECT_EQ(byTime(reader.events(distantPast, {path}, &cache)).size(), 2u);
    // A later date leaves the older answers out; a missing database gives nothing.
    EXPECT_TRUE(reader.events(QDateTime::fromMSecsSinceEpoch(t0 + 70000, Qt::UTC), {path}, &cache).empty());
    EXPECT_TRUE(reader.events(distantPast, {data.filePath("gone.db")}).empty());
    // Not a database at all.
    data.write("broken.db", "this is not SQLite");
    EXPECT_TRUE(reader.events(distantPast, {data.filePath("broken.db")}).empty());
}
