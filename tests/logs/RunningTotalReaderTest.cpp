// Assistants that keep only a running total per session: what a session grew by between two
// reads is what it spent, and nothing is counted twice, across restarts either.
#include "logs/RunningTotalReader.h"
#include "logs/LogReadCache.h"
#include "model/RunningTotals.h"
#include "support/TempDir.h"

#include <QJsonDocument>

#include <sqlite3.h>
#include <zstd.h>

#include <gtest/gtest.h>

#include <map>

using namespace burnboard;
using burnboard::test::TempDir;

namespace {

const QDateTime monthStart(QDate(2026, 12, 1), QTime(0, 0), Qt::UTC);
constexpr qint64 minute = 60'000;
const qint64 t0 = QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();

// Tokens per UTC time of the events, as the board would add them up.
std::map<qint64, qint64> tally(const std::vector<TokenUsageEvent>& events) {
    std::map<qint64, qint64> sums;
    for (const TokenUsageEvent& event : events)
        sums[event.timestamp.toMSecsSinceEpoch()] += event.tokens;
    return sums;
}

qint64 total(const std::vector<TokenUsageEvent>& events) {
    qint64 sum = 0;
    for (const TokenUsageEvent& event : events)
        sum += event.tokens;
    return sum;
}

class Database {
public:
    Database(const QString& path, const char* schema) {
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &m_db), SQLITE_OK);
        run("PRAGMA journal_mode=WAL");
        run(schema);
    }
    ~Database() { sqlite3_close(m_db); }
    void run(const std::string& sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
    }
    // Values bound in order: texts, and the one at `blob` as a blob.
    void put(const char* sql, const std::vector<std::string>& values, int blob = -1) {
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db);
        for (size_t i = 0; i < values.size(); ++i) {
            const int column = static_cast<int>(i) + 1;
            if (static_cast<int>(i) == blob)
                sqlite3_bind_blob(statement, column, values[i].data(), static_cast<int>(values[i].size()),
                                  SQLITE_TRANSIENT);
            else
                sqlite3_bind_text(statement, column, values[i].c_str(), -1, SQLITE_TRANSIENT);
        }
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(m_db);
        sqlite3_finalize(statement);
    }

private:
    sqlite3* m_db = nullptr;
};

std::string zstd(const std::string& text) {
    std::string packed(ZSTD_compressBound(text.size()), '\0');
    packed.resize(ZSTD_compress(packed.data(), packed.size(), text.data(), text.size(), 3));
    return packed;
}

std::string rfc3339(qint64 msecs) {
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).toString("yyyy-MM-ddTHH:mm:ss.zzz").toStdString() +
           "417000+00:00";
}

// A Zed thread row as Zed upserts it: the JSON compressed, or plain in older rows.
void zedThread(Database& db, const std::string& id, qint64 updated, const std::string& usage, bool plain = false) {
    const std::string json = R"({"version":"0.3.0","title":"t","messages":[],"updated_at":")" + rfc3339(updated) +
                             R"(","cumulative_token_usage":)" + usage +
                             R"(,"request_token_usage":{"m1":{"input_tokens":999999}}})";
    db.put("INSERT INTO threads (id, summary, updated_at, data_type, data) VALUES (?1, 't', ?2, ?3, ?4) ON "
           "CONFLICT(id) DO UPDATE SET updated_at = excluded.updated_at, data_type = excluded.data_type, data = "
           "excluded.data",
           {id, rfc3339(updated), plain ? "json" : "zstd", plain ? json : zstd(json)}, 3);
}

const char* zedSchema = "CREATE TABLE IF NOT EXISTS threads (id TEXT PRIMARY KEY, summary TEXT NOT NULL, updated_at "
                        "TEXT NOT NULL, data_type TEXT NOT NULL, data BLOB NOT NULL, parent_id TEXT)";
const char* gooseSchema =
    "CREATE TABLE IF NOT EXISTS sessions (id TEXT PRIMARY KEY, working_dir TEXT, updated_at TIMESTAMP, total_tokens "
    "INTEGER, input_tokens INTEGER, output_tokens INTEGER, accumulated_total_tokens INTEGER, "
    "accumulated_input_tokens INTEGER, accumulated_output_tokens INTEGER)";

std::string sqliteTime(qint64 msecs) {
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss").toStdString();
}

void gooseSession(Database& db, const std::string& id, qint64 updated, qint64 input, qint64 output) {
    db.put("INSERT OR REPLACE INTO sessions (id, working_dir, updated_at, total_tokens, input_tokens, output_tokens, "
           "accumulated_total_tokens, accumulated_input_tokens, accumulated_output_tokens) VALUES (?1, '/src', ?2, "
           "77777, 70000, 7777, ?3, ?4, ?5)",
           {id, sqliteTime(updated), std::to_string(input + output), std::to_string(input), std::to_string(output)});
}

std::string droidSettings(qint64 input, qint64 output, qint64 create, qint64 read) {
    return R"({"model":"m","tokenUsage":{"inputTokens":)" + std::to_string(input) + R"(,"outputTokens":)" +
           std::to_string(output) + R"(,"cacheCreationTokens":)" + std::to_string(create) + R"(,"cacheReadTokens":)" +
           std::to_string(read) + R"(,"thinkingTokens":5000},"inclusiveTokenUsage":{"inputTokens":900000}})";
}

QDateTime at(qint64 msecs) { return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC); }

} // namespace

TEST(RunningTotals, GrowthBetweenReadsIsStepsDatedWhenTheSourceChangedThem) {
    struct Seen {
        qint64 tokens, at;
    };
    const struct Case {
        const char* name;
        std::vector<Seen> reads;
        std::map<qint64, qint64> steps; // time -> tokens
        qint64 total;
    } cases[] = {
        {"first sight: all of it, when last changed", {{500, t0}}, {{t0, 500}}, 500},
        {"growth later: only the growth, then",
         {{500, t0}, {800, t0 + 60 * minute}},
         {{t0, 500}, {t0 + 60 * minute, 300}},
         800},
        {"unchanged: nothing more", {{500, t0}, {500, t0 + 60 * minute}}, {{t0, 500}}, 500},
        // Growth within a quarter hour joins the last step, dated at the later time.
        {"growth in the same quarter hour: one step",
         {{500, t0}, {700, t0 + 5 * minute}, {900, t0 + 14 * minute}},
         {{t0 + 14 * minute, 900}},
         900},
        // A count that started again lowers nothing and counts on from its new base.
        {"fell: the new base",
         {{500, t0}, {100, t0 + 30 * minute}, {400, t0 + 60 * minute}},
         {{t0, 500}, {t0 + 60 * minute, 300}},
         400},
        {"a clock behind the last step: dated at the step", {{500, t0}, {600, t0 - 60 * minute}}, {{t0, 600}}, 600},
        {"nothing spent yet: no step", {{0, t0}, {50, t0 + 60 * minute}}, {{t0 + 60 * minute, 50}}, 50},
    };
    for (const Case& c : cases) {
        RunningTotals totals;
        for (const Seen& seen : c.reads)
            totals.observe("db", {"s", seen.tokens, seen.at, seen.at});
        const RunningTotal* kept = totals.find("db", "s");
        ASSERT_TRUE(kept) << c.name;
        std::map<qint64, qint64> steps;
        std::set<quint32> serials;
        for (const RunningTotalStep& step : kept->steps) {
            steps[step.atMsecs] += step.tokens;
            serials.insert(step.serial);
        }
        EXPECT_EQ(steps, c.steps) << c.name;
        EXPECT_EQ(serials.size(), kept->steps.size()) << c.name;
        EXPECT_EQ(kept->total, c.total) << c.name;
        // What the document keeps reads back the same.
        EXPECT_EQ(runningTotalsFromJson(QJsonDocument::fromJson(QJsonDocument(toJson(totals)).toJson()).object()),
                  totals)
            << c.name;
    }
}

TEST(RunningTotals, OldStepsAndGoneSessionsAreForgottenButTheBaseStays) {
    RunningTotals totals;
    totals.observe("db", {"old", 500, t0, t0});
    totals.observe("db", {"gone", 300, t0 + 60 * minute, 0});
    totals.forgetBefore(t0 + 1);
    totals.keepOnly("db", {"old"});
    ASSERT_TRUE(totals.find("db", "old"));
    EXPECT_TRUE(totals.find("db", "old")->steps.empty());
    // Gone, but its recent step still counts.
    EXPECT_TRUE(totals.find("db", "gone"));
    totals.observe("db", {"old", 700, t0 + 120 * minute, 0});
    ASSERT_EQ(totals.find("db", "old")->steps.size(), 1u);
    EXPECT_EQ(totals.find("db", "old")->steps[0].tokens, 200);
    totals.forgetBefore(t0 + 200 * minute);
    totals.keepOnly("db", {"old"});
    EXPECT_FALSE(totals.find("db", "gone"));

    // A document's record that cannot be read is left out, never taken for zero.
    const QJsonObject broken = QJsonDocument::fromJson(R"({"db": {
        "a": {"total": 10, "seen": 0, "next": 1, "steps": [[1, 10, 0]]},
        "b": {"total": -1, "seen": 0, "next": 0, "steps": []},
        "c": {"total": 10, "seen": 0, "next": 1, "steps": [[1, 10, 5]]},
        "d": {"total": "10", "seen": 0, "next": 0, "steps": []}}})")
                                   .object();
    const RunningTotals read = runningTotalsFromJson(broken);
    ASSERT_EQ(read.stores.size(), 1u);
    EXPECT_EQ(read.stores.at("db").size(), 1u);
    EXPECT_TRUE(read.find("db", "a"));
}

TEST(RunningTotalReader, ZedThreadsCountWhatTheirRunningTotalsGrewBy) {
    TempDir dir;
    const QString path = dir.filePath("threads.db");
    Database db(path, zedSchema);
    // Figures of zero are left out; a provider without a cache split has only input.
    zedThread(
        db, "a", t0,
        R"({"input_tokens":100,"output_tokens":20,"cache_creation_input_tokens":300,"cache_read_input_tokens":4000})");
    zedThread(db, "b", t0 + 10 * minute, R"({"input_tokens":5000,"output_tokens":70})", true);
    zedThread(db, "shared", t0 + 20 * minute, "{}");
    zedThread(db, "last-month", monthStart.toMSecsSinceEpoch() - 60 * minute, R"({"input_tokens":1000000})");
    LogReadCache cache;
    const RunningTotalReader reader(CodingApp::zed, "Zed");
    std::vector<TokenUsageEvent> events = reader.events(monthStart, {path}, &cache);
    EXPECT_EQ(tally(events), (std::map<qint64, qint64>{{t0, 4420}, {t0 + 10 * minute, 5070}}));
    for (const TokenUsageEvent& event : events)
        EXPECT_EQ(event.app, CodingApp::zed);

    // A thread goes on, and a thread from last month is taken up again: only their growth counts.
    zedThread(
        db, "a", t0 + 90 * minute,
        R"({"input_tokens":150,"output_tokens":20,"cache_creation_input_tokens":300,"cache_read_input_tokens":9000})");
    zedThread(db, "last-month", t0 + 120 * minute, R"({"input_tokens":1000250})");
    const std::vector<TokenUsageEvent> grown = reader.events(monthStart, {path}, &cache);
    EXPECT_EQ(tally(grown),
              (std::map<qint64, qint64>{
                  {t0, 4420}, {t0 + 10 * minute, 5070}, {t0 + 90 * minute, 5050}, {t0 + 120 * minute, 250}}));
    // The same events under the same names: a read hands out what the last one did.
    for (const TokenUsageEvent& event : events)
        EXPECT_NE(std::find_if(grown.begin(), grown.end(), [&](const TokenUsageEvent& e) { return e.id == event.id; }),
                  grown.end());

    // A restart: the totals come back from the document, and nothing counts twice.
    LogReadCache restarted;
    restarted.setRunningTotals(runningTotalsFromJson(toJson(cache.runningTotals())));
    const std::vector<TokenUsageEvent> again = reader.events(monthStart, {path}, &restarted);
    EXPECT_EQ(tally(again), tally(grown));
    EXPECT_EQ(again, grown);

    // A row that cannot be unpacked changes nothing; neither does a database that is not Zed's.
    db.put("UPDATE threads SET data = ?1, updated_at = ?2 WHERE id = 'b'", {"not zstd", rfc3339(t0 + 200 * minute)}, 0);
    EXPECT_EQ(total(reader.events(monthStart, {path}, &cache)), total(grown));
    // Told what changed since: a file elsewhere leaves the last events as they were; the
    // database's log is the database.
    zedThread(
        db, "a", t0 + 300 * minute,
        R"({"input_tokens":100150,"output_tokens":20,"cache_creation_input_tokens":300,"cache_read_input_tokens":9000})");
    const QStringList elsewhere{dir.filePath("elsewhere/log.jsonl")}, log{path + "-wal"};
    EXPECT_EQ(total(reader.events(monthStart, {path}, &cache, nullptr, &elsewhere)), total(grown));
    EXPECT_EQ(total(reader.events(monthStart, {path}, &cache, nullptr, &log)), total(grown) + 100'000);
    Database other(dir.filePath("other.db"), gooseSchema);
    EXPECT_TRUE(reader.events(monthStart, {dir.filePath("other.db")}, &cache).empty());
}

TEST(RunningTotalReader, GooseSessionsCountTheirGrowthAndTheFilesTheDatabaseTookOverOnce) {
    TempDir dir;
    const QString folder = dir.filePath("sessions");
    // An older release: a file per session, the figures on its first line.
    dir.write(
        "sessions/20261215_1.jsonl",
        R"({"working_dir":"/src","accumulated_total_tokens":1200,"accumulated_input_tokens":1000,"accumulated_output_tokens":200})"
        "\n"
        R"({"role":"user","created":1765790000,"content":[]})"
        "\n",
        at(t0));
    LogReadCache cache;
    const RunningTotalReader reader(CodingApp::goose, "Goose");
    EXPECT_EQ(tally(reader.events(monthStart, {folder}, &cache)), (std::map<qint64, qint64>{{t0, 1200}}));

    // The database takes the session over under its name and leaves the file; the last
    // request's figures beside the running totals never count.
    {
        Database db(folder + "/sessions.db", gooseSchema);
        gooseSession(db, "20261215_1", t0 + 60 * minute, 1500, 300);
        gooseSession(db, "20261215_2", t0 + 120 * minute, 40000, 900);
        db.put("INSERT INTO sessions (id, working_dir, updated_at) VALUES ('20261215_3', '/src', ?1)",
               {sqliteTime(t0)});
    }
    const std::vector<TokenUsageEvent> events = reader.events(monthStart, {folder}, &cache);
    EXPECT_EQ(tally(events),
              (std::map<qint64, qint64>{{t0, 1200}, {t0 + 60 * minute, 600}, {t0 + 120 * minute, 40900}}));

    // Without what was read before, every session counts whole, once.
    EXPECT_EQ(tally(reader.events(monthStart, {folder})),
              (std::map<qint64, qint64>{{t0 + 60 * minute, 1800}, {t0 + 120 * minute, 40900}}));
}

TEST(RunningTotalReader, DroidSessionsCountTheirOwnRunningTotalOnceWhereverTheyLie) {
    TempDir dir;
    const QString sessions = dir.filePath("sessions");
    // Input leaves the cache out; thinking and the figures that take in sub-agents never add.
    dir.write("sessions/-home-ann-app/s1.settings.json", droidSettings(100, 50, 1000, 20000).c_str(), at(t0));
    dir.write("sessions/-home-ann-app/s1.jsonl", R"({"type":"session_start","id":"s1"})", at(t0));
    // An older release's copy of the same session at the top, older: the newer one counts.
    dir.write("sessions/s1.settings.json", droidSettings(10, 5, 0, 0).c_str(), at(t0 - 60 * minute));
    dir.write("sessions/s2.settings.json", droidSettings(7, 3, 0, 0).c_str(), at(t0 + 30 * minute));
    dir.write("sessions/.favorites", "[\"s1\"]", at(t0));
    LogReadCache cache;
    const RunningTotalReader reader(CodingApp::factoryDroid, "Droid");
    EXPECT_EQ(tally(reader.events(monthStart, {sessions}, &cache)),
              (std::map<qint64, qint64>{{t0, 21150}, {t0 + 30 * minute, 10}}));

    // The session goes on; a file cut off mid-write is read at its next change.
    dir.write("sessions/-home-ann-app/s1.settings.json", R"({"tokenUsage":{"inputTokens":)", at(t0 + 45 * minute));
    EXPECT_EQ(total(reader.events(monthStart, {sessions}, &cache)), 21160);
    dir.write("sessions/-home-ann-app/s1.settings.json", droidSettings(200, 50, 1000, 30000).c_str(),
              at(t0 + 50 * minute));
    const std::vector<TokenUsageEvent> grown = reader.events(monthStart, {sessions}, &cache);
    EXPECT_EQ(tally(grown), (std::map<qint64, qint64>{{t0, 21150}, {t0 + 30 * minute, 10}, {t0 + 50 * minute, 10100}}));

    // A restart: the totals come back from the document, their marks (times in nanoseconds) exact.
    LogReadCache restarted;
    restarted.setRunningTotals(
        runningTotalsFromJson(QJsonDocument::fromJson(QJsonDocument(toJson(cache.runningTotals())).toJson()).object()));
    EXPECT_EQ(restarted.runningTotals(), cache.runningTotals());
    EXPECT_EQ(reader.events(monthStart, {sessions}, &restarted), grown);
}

TEST(RunningTotalReader, GooseCallsItsLedgerItemisesCountWhenTheyWereMadeAndTheHistoryBeforeStays) {
    TempDir dir;
    const QString folder = dir.filePath("sessions");
    QDir().mkpath(folder);
    Database db(folder + "/sessions.db", gooseSchema);
    // An older release's session, read before the ledger existed.
    gooseSession(db, "20261214_1", t0 - 600 * minute, 1000, 200);
    LogReadCache cache;
    const RunningTotalReader reader(CodingApp::goose, "Goose");
    EXPECT_EQ(tally(reader.events(monthStart, {folder}, &cache)),
              (std::map<qint64, qint64>{{t0 - 600 * minute, 1200}}));

    // The release that itemises calls: the session goes on, its history carried forward as one
    // row beside the new calls, which the totals take in in the same transaction; a new session
    // has only calls, one from last month among them. Input holds the cache there.
    db.run("CREATE TABLE usage_ledger (id INTEGER PRIMARY KEY AUTOINCREMENT, session_id TEXT NOT NULL, "
           "created_timestamp INTEGER NOT NULL, model TEXT, input_tokens INTEGER, output_tokens INTEGER, total_tokens "
           "INTEGER, cache_read_tokens INTEGER, cache_write_tokens INTEGER, cost REAL, cost_source TEXT, "
           "is_compaction INTEGER DEFAULT 0)");
    const auto call = [&](const char* session, qint64 msecs, qint64 input, qint64 output, const char* source) {
        db.put("INSERT INTO usage_ledger (session_id, created_timestamp, input_tokens, output_tokens, total_tokens, "
               "cache_read_tokens, cost_source) VALUES (?1, ?2, ?3, ?4, ?5, 900, ?6)",
               {session, std::to_string(msecs / 1000), std::to_string(input), std::to_string(output),
                std::to_string(input + output), source});
    };
    call("20261214_1", t0, 1000, 200, "carried_forward");
    call("20261214_1", t0, 300, 30, "provider_reported");
    call("20261214_1", t0 + 20 * minute, 400, 40, "estimated");
    gooseSession(db, "20261214_1", t0 + 20 * minute, 1700, 270);
    call("20261215_2", monthStart.toMSecsSinceEpoch() - 60 * minute, 5, 5, "provider_reported");
    call("20261215_2", t0 + 5 * minute, 2000, 100, "provider_reported");
    gooseSession(db, "20261215_2", t0 + 5 * minute, 2005, 105);
    const std::vector<TokenUsageEvent> events = reader.events(monthStart, {folder}, &cache);
    EXPECT_EQ(tally(events),
              (std::map<qint64, qint64>{
                  {t0 - 600 * minute, 1200}, {t0, 330}, {t0 + 5 * minute, 2100}, {t0 + 20 * minute, 440}}));
    // And so again, the same events under the same names.
    EXPECT_EQ(reader.events(monthStart, {folder}, &cache), events);
}

// A file's time in nanoseconds is beyond 2^53: read back through a double, the session was
// dropped and its whole total counted again after every restart.
TEST(RunningTotals, AnUpdateMarkInNanosecondsComesBackExactFromTheDocument) {
    RunningTotals totals;
    totals.observe("sessions", {"s", 500, t0, 1'797'292'873'123'456'789});
    const RunningTotals back =
        runningTotalsFromJson(QJsonDocument::fromJson(QJsonDocument(toJson(totals)).toJson()).object());
    ASSERT_TRUE(back.find("sessions", "s"));
    EXPECT_EQ(back.find("sessions", "s")->seen, 1'797'292'873'123'456'789);
}
