// OpenCode's database and older storage: ROOT/opencode/opencode.db and storage/ (linked as
// ~/.local/share/opencode); the same database shape as Kilo Code 7's ROOT/kilo/kilo.db.
// Shapes: one database in write-ahead-log mode whose answers keep only their last step's figures
// beside per-step step-finish parts, text and tool parts that quote figures, rows from before
// reasoning left the output (their total shows it), answers without steps, the older storage
// files (some sessions only there, some migrated into the database as well), forked sessions
// copied whole under new ids.
// Truth: each answer once, the sum of its steps (its own figures when it has none).
#include "generated_logs.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>

namespace generated {

namespace {

// Fills one SQLite database, and for some OpenCode sessions loose JSON files too, with made-up
// conversations whose true token use is known. openCodeSessions drives it: for each start time it
// builds user and answer JSON turn by turn, sends the same strings to the database, the files or
// both, and tells Truth the sum once per answer. OpenCodeTokens turns a step's figures into JSON
// and openCodeStep draws them. Db wraps its inserts in one transaction, opened by its constructor
// and committed by its destructor. Rows kept in memory during a session serve to write its fork.
// All randomness comes from the one Rng passed in, so the order of draws shapes the data.
struct OpenCodeTokens {
    int64_t input, output, reasoning, read, write;
    bool reasoningInOutput = false; // written before reasoning left the output
    std::string json() const {
        // Only the printed output changes here; spent() still adds reasoning once. With input 100,
        // output 50, reasoning 20 and no cache, the old form prints output 70, reasoning 20 and
        // total 170, so adding up the printed fields would give 190.
        const int64_t out = reasoningInOutput ? output + reasoning : output;
        std::string t = R"({"input":)" + n(input) + R"(,"output":)" + n(out) + R"(,"reasoning":)" + n(reasoning) +
                        R"(,"cache":{"read":)" + n(read) + R"(,"write":)" + n(write) + "}";
        return t + R"(,"total":)" + n(spent()) + "}";
    }
    int64_t spent() const { return input + output + reasoning + read + write; }
};

// The braced list is evaluated left to right, which keeps the order of the draws fixed.
OpenCodeTokens openCodeStep(Rng& rng) {
    OpenCodeTokens t{5 + rng.below(3'000), 10 + rng.below(2'000), rng.chance(40) ? rng.below(600) : 0,
                     rng.chance(80) ? 1'000 + rng.below(60'000) : 0, rng.chance(30) ? rng.below(3'000) : 0};
    // Without reasoning both forms print the same, so the old form is drawn only for steps that
    // have some.
    t.reasoningInOutput = t.reasoning > 0 && rng.chance(20);
    return t;
}

// Owns the connection for its whole life. A failed open, statement or insert prints SQLite's
// complaint or the path and ends the program, so callers check nothing.
class Db {
public:
    explicit Db(const fs::path& path) {
        fs::create_directories(path.parent_path());
        if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK) {
            std::fprintf(stderr, "cannot open %s\n", path.c_str());
            std::exit(1);
        }
        // Must come before BEGIN: SQLite can't switch to or from write-ahead logging inside a
        // transaction.
        exec("PRAGMA journal_mode=WAL");
        // IF NOT EXISTS lets a later call open the same database again and add to it.
        exec("CREATE TABLE IF NOT EXISTS session (id TEXT PRIMARY KEY, project_id TEXT NOT NULL, parent_id TEXT, "
             "slug TEXT NOT NULL, directory TEXT NOT NULL, title TEXT NOT NULL, version TEXT NOT NULL, "
             "time_created INTEGER NOT NULL, time_updated INTEGER NOT NULL)");
        exec("CREATE TABLE IF NOT EXISTS message (id TEXT PRIMARY KEY, session_id TEXT NOT NULL, time_created "
             "INTEGER NOT NULL, time_updated INTEGER NOT NULL, data TEXT NOT NULL)");
        exec("CREATE TABLE IF NOT EXISTS part (id TEXT PRIMARY KEY, message_id TEXT NOT NULL, session_id TEXT NOT "
             "NULL, time_created INTEGER NOT NULL, time_updated INTEGER NOT NULL, data TEXT NOT NULL)");
        exec("CREATE INDEX IF NOT EXISTS part_message_idx ON part (message_id)");
        // One transaction spans every row; otherwise each insert would be committed by itself,
        // which is far slower.
        exec("BEGIN");
    }
    ~Db() {
        // Closing with the transaction still open would roll the rows back. std::exit doesn't run
        // this destructor for a local Db, so a run that fails midway leaves its rows uncommitted.
        exec("COMMIT");
        sqlite3_close(m_db);
    }
    void exec(const char* sql) {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(m_db));
            std::exit(1);
        }
    }
    // An empty owner selects the message columns, any other the part columns with owner as
    // message_id. The numbered placeholders keep each value at the same index in both forms:
    // session is ?3 even where ?2 is absent.
    void row(const char* table, const std::string& id, const std::string& owner, const std::string& session,
             int64_t created, int64_t updated, const std::string& data) {
        // A table name can't be a bound parameter, so it is joined into the text; callers pass
        // only "message" or "part".
        const std::string sql =
            std::string("INSERT INTO ") + table +
            (owner.empty() ? " (id, session_id, time_created, time_updated, data) VALUES (?1, ?3, ?4, ?5, ?6)"
                           : " (id, message_id, session_id, time_created, time_updated, data) VALUES (?1, ?2, ?3, "
                             "?4, ?5, ?6)");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr);
        sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        if (!owner.empty())
            sqlite3_bind_text(st, 2, owner.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, session.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 4, created);
        sqlite3_bind_int64(st, 5, updated);
        sqlite3_bind_text(st, 6, data.c_str(), -1, SQLITE_TRANSIENT);
        // An insert yields no rows, so success is SQLITE_DONE. A repeated id breaks the primary
        // key and stops the run here.
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "insert: %s\n", sqlite3_errmsg(m_db));
            std::exit(1);
        }
        sqlite3_finalize(st);
    }

private:
    sqlite3* m_db = nullptr;
};

} // namespace

// Returns the bytes of message and part JSON made, forks included. A session kept in both places
// is counted once, and the ids added to the files are left out.
int64_t openCodeSessions(const fs::path& data, Rng& rng, Truth& truth, const std::vector<int64_t>& starts, int64_t bulk,
                         const char* database, App app) {
    int64_t written = 0;
    Db db(data / database);
    // An empty owner marks a message; a part holds its message's id there.
    struct Row {
        const char* table;
        std::string id, owner;
        int64_t created, updated;
        std::string data;
    };
    for (size_t s = 0; s < starts.size(); ++s) {
        const std::string session = "ses_" + hex(rng, 24);
        int64_t ms = starts[s];
        // Older sessions lie in the storage files: some only there, some migrated as well.
        // Kilo Code 7 never had the files.
        const int place = app != openCode  ? 0
                          : s == 0         ? 2
                          : s == 1         ? 1
                          : rng.chance(10) ? 1
                          : rng.chance(10) ? 2
                                           : 0; // 0 db, 1 files, 2 both
        std::vector<Row> rows;                  // the session's rows in the database, for a fork to copy
        const bool inDb = place != 1, inFiles = place != 0;
        // Integer division with a floor of one turn: bulk 0 gives 1 turn, 20,000 gives 3.
        const int turns = static_cast<int>(1 + bulk / 8'000);
        for (int t = 0; t < turns; ++t) {
            const std::string user = "msg_" + hex(rng, 24), answer = "msg_" + hex(rng, 24);
            const std::string userData =
                R"({"role":"user","time":{"created":)" + n(ms) +
                R"(},"agent":"build","model":{"providerID":"anthropic","modelID":"claude-sonnet-4-5"}})";
            if (inDb) {
                db.row("message", user, "", session, ms, ms, userData);
                rows.push_back({"message", user, "", ms, ms, userData});
            }
            // The database keeps ids in columns, the files inside the JSON. substr(1) drops the
            // opening brace so that id and sessionID can be put in front of the remaining fields.
            if (inFiles)
                writeQuietly(data / "storage/message" / session / (user + ".json"),
                             R"({"id":")" + user + R"(","sessionID":")" + session + "\"," + userData.substr(1), ms);
            const int64_t created = ms + 500;
            // Very old answers have no steps: their own figures are the answer's.
            const int steps = rng.chance(5) ? 0 : static_cast<int>(1 + rng.below(4));
            std::vector<std::pair<std::string, std::string>> parts; // id, data
            // last is overwritten by each step while spent adds them up. Steps of 1,000, 2,000 and
            // 500 leave an answer that shows 500 and a truth of 3,500.
            OpenCodeTokens last{};
            int64_t spent = 0;
            for (int k = 0; k < steps; ++k) {
                parts.emplace_back("prt_" + hex(rng, 24),
                                   R"({"type":"step-start","snapshot":")" + hex(rng, 40) + "\"}");
                std::string text;
                appendText(text, rng, 200 + rng.below(3'000));
                parts.emplace_back("prt_" + hex(rng, 24), R"({"type":"text","text":")" + text + "\"}");
                // The quoted tokens and the words step-finish sit inside an output string; they
                // are never added to spent, though a plain text search would hit them.
                if (rng.chance(50))
                    parts.emplace_back(
                        "prt_" + hex(rng, 24),
                        R"({"type":"tool","tool":"bash","callID":"toolu_1","state":{"status":"completed","input":{"command":"cat usage.json"},"output":"{\"tokens\":{\"input\":999,\"output\":9}} step-finish","title":"cat"}})");
                last = openCodeStep(rng);
                spent += last.spent();
                parts.emplace_back("prt_" + hex(rng, 24),
                                   R"({"type":"step-finish","reason":"tool-calls","cost":0.01,"tokens":)" +
                                       last.json() + "}");
            }
            if (steps == 0) {
                last = openCodeStep(rng);
                spent = last.spent();
            }
            const int64_t completed = created + 2'000 + rng.below(90'000);
            const std::string answerData =
                R"({"role":"assistant","time":{"created":)" + n(created) + R"(,"completed":)" + n(completed) +
                R"(},"parentID":")" + user +
                R"(","modelID":"claude-sonnet-4-5","providerID":"anthropic","mode":"build","agent":"build","path":{"cwd":"/home/ana/app","root":"/home/ana/app"},"cost":0.05,"tokens":)" +
                last.json() + R"(,"finish":"stop"})";
            // Stands outside both storage branches, so an answer written to the database and the
            // files still counts once.
            truth.count(app, completed, spent);
            if (inDb) {
                db.row("message", answer, "", session, created, completed, answerData);
                rows.push_back({"message", answer, "", created, completed, answerData});
                for (const auto& [id, partData] : parts) {
                    db.row("part", id, answer, session, created, completed, partData);
                    rows.push_back({"part", id, answer, created, completed, partData});
                }
            }
            if (inFiles) {
                writeQuietly(data / "storage/message" / session / (answer + ".json"),
                             R"({"id":")" + answer + R"(","sessionID":")" + session + "\"," + answerData.substr(1),
                             completed);
                for (const auto& [id, partData] : parts)
                    writeQuietly(data / "storage/part" / answer / (id + ".json"),
                                 R"({"id":")" + id + R"(","messageID":")" + answer + R"(","sessionID":")" + session +
                                     "\"," + partData.substr(1),
                                 completed);
            }
            for (const auto& [id, partData] : parts)
                written += static_cast<int64_t>(partData.size());
            written += static_cast<int64_t>(answerData.size() + userData.size());
            ms = completed + 10'000 + rng.below(300'000);
        }
        // A fork copies every message and part into a new session under new ids, with the
        // same times and tokens: nothing in it is spent again.
        if (!rows.empty() && (s == 0 || rng.chance(15))) {
            // A session only in files has no rows and is never forked. The first session always
            // has rows, so at least one fork exists whenever there is a session.
            const std::string fork = "ses_" + hex(rng, 24);
            std::map<std::string, std::string> renamed;
            // Every new id is drawn before any row is written, so the owner and parentID lookups
            // below find theirs. The string_view makes the comparison one of text, not of
            // pointers.
            for (const Row& row : rows)
                renamed[row.id] = (row.table == std::string_view("part") ? "prt_" : "msg_") + hex(rng, 24);
            for (const Row& row : rows) {
                std::string copied = row.data;
                // Answers name their user message inside the JSON, so that id is swapped too;
                // otherwise the copy would point back into the source session. Rows without the
                // key are copied as they are.
                const std::string key = "\"parentID\":\"";
                if (const size_t at = copied.find(key); at != std::string::npos) {
                    const size_t from = at + key.size(), to = copied.find('"', from);
                    if (auto it = renamed.find(copied.substr(from, to - from)); it != renamed.end())
                        copied.replace(from, to - from, it->second);
                }
                db.row(row.table, renamed[row.id], row.owner.empty() ? "" : renamed[row.owner], fork, row.created,
                       row.updated, copied);
                // Copied bytes add to the size returned, but truth.count is not called for them.
                written += static_cast<int64_t>(copied.size());
            }
        }
    }
    return written;
}

} // namespace generated
