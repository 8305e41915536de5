// The stores that keep only a running total per session: Factory Droid's
// ROOT/factory/sessions/<folder>/<id>.settings.json (linked as ~/.factory), Zed's
// ROOT/zed/threads/threads.db (linked as ~/.local/share/zed), Goose's
// ROOT/goose-root/data/sessions/sessions.db ($GOOSE_PATH_ROOT).
// Truth: a session's whole total, dated when the session was last changed; calls a newer Goose
// itemises each as they are.
//
// Factory Droid: a folder per working directory holding each session's transcript and its
// settings file (the running total beside thinking figures and totals that take in sub-agent
// sessions), sub-agent sessions of their own, sessions an older release kept at the top of
// the folder, one of them also in its project's folder with a newer total, a favourites file.
// Zed: one database, a row per thread whose JSON is compressed with zstd (older rows plain
// JSON with their per-request list), figures of zero left out, per-request figures beside
// the running total, sub-agent threads, a shared thread with no usage.
// Goose: one database, a row per session with its running totals beside the last request's
// figures, sessions that never reached the model, sub-agent sessions, the JSON Lines files of
// the sessions the database took over from an older release; the ledger of a newer release
// that itemises each call, and older sessions continued under it, their history carried
// forward as one row (known only as part of the total, so dated with the session's last change).
#include "generated_logs.h"

#include <sqlite3.h>
#include <zstd.h>

namespace generated {

namespace {

// ---------------------------------------------------------------- Factory Droid

struct DroidUsage {
    int64_t input = 0, output = 0, create = 0, read = 0, thinking = 0;
    int64_t total() const { return input + output + create + read; }
    std::string json() const {
        return R"({"inputTokens":)" + n(input) + R"(,"outputTokens":)" + n(output) + R"(,"cacheCreationTokens":)" +
               n(create) + R"(,"cacheReadTokens":)" + n(read) + R"(,"thinkingTokens":)" + n(thinking) + "}";
    }
};

DroidUsage droidTurns(Rng& rng, int turns) {
    DroidUsage u;
    for (int i = 0; i < turns; ++i) {
        u.input += 5 + rng.below(3'000);
        u.output += 20 + rng.below(4'000);
        u.create += rng.chance(40) ? rng.below(9'000) : 0;
        u.read += 2'000 + rng.below(120'000);
        u.thinking += rng.chance(30) ? rng.below(2'000) : 0;
    }
    return u;
}

std::string droidSettings(const DroidUsage& own, const DroidUsage* inclusive, int64_t ms) {
    return R"({"model":"claude-sonnet-4-5-20250929","reasoningEffort":"medium","autonomyMode":"auto-low",)"
           R"("providerLock":"anthropic","providerLockTimestamp":")" +
           iso(ms) + R"(","assistantActiveTimeMs":)" + n(ms % 900'000) + R"(,"tokenUsage":)" + own.json() +
           (inclusive ? R"(,"inclusiveTokenUsage":)" + inclusive->json() : std::string()) + R"(,"archivedAt":null})";
}

// The transcript: its own figures are in the settings file, never here.
std::string droidTranscript(Rng& rng, const std::string& id, int64_t start, int64_t end, int64_t bulk) {
    std::string out = R"({"type":"session_start","id":")" + id +
                      R"(","title":"Fix the build","owner":"ann","version":2,"cwd":"/home/ann/src/app"})"
                      "\n";
    int64_t ms = start;
    std::string parent;
    while (static_cast<int64_t>(out.size()) < bulk && ms < end) {
        const std::string messageId = uuid(rng);
        std::string text;
        appendText(text, rng, 80 + rng.below(1'500));
        out += R"({"type":"message","id":")" + messageId + R"(","parentId":")" + parent + R"(","timestamp":")" +
               iso(ms) + R"(","message":{"role":")" + (rng.chance(50) ? "user" : "assistant") +
               R"(","content":[{"type":"text","text":"tokenUsage )" + text + R"("}]}})" + "\n";
        parent = messageId;
        ms += 1'000 + rng.below(60'000);
    }
    return out;
}

// ---------------------------------------------------------------- Zed

struct ZedUsage {
    int64_t input = 0, output = 0, create = 0, read = 0;
    int64_t total() const { return input + output + create + read; }
    // Figures of zero are left out.
    std::string json() const {
        std::string out;
        const std::pair<const char*, int64_t> fields[] = {{"input_tokens", input},
                                                          {"output_tokens", output},
                                                          {"cache_creation_input_tokens", create},
                                                          {"cache_read_input_tokens", read}};
        for (const auto& [name, value] : fields)
            if (value != 0)
                out += std::string(out.empty() ? "" : ",") + "\"" + name + "\":" + n(value);
        return "{" + out + "}";
    }
};

// chrono's RFC 3339 text: nanoseconds and an offset.
std::string rfc3339(int64_t ms, Rng& rng) {
    std::string text = iso(ms);
    text.pop_back(); // Z
    return text + n(100'000 + rng.below(900'000)) + "+00:00";
}

class Database {
public:
    explicit Database(const fs::path& path, const char* schema) {
        fs::create_directories(path.parent_path());
        if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK) {
            std::fprintf(stderr, "cannot open %s\n", path.c_str());
            std::exit(1);
        }
        exec("PRAGMA journal_mode=WAL");
        exec(schema);
        exec("BEGIN");
    }
    ~Database() {
        exec("COMMIT");
        sqlite3_close(m_db);
    }
    void exec(const char* sql) {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(m_db));
            std::exit(1);
        }
    }
    // Binds texts (blobs when `blob` is that column) and integers, given as texts or null.
    void insert(const char* sql, const std::vector<std::optional<std::string>>& values, int blob = -1) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
        for (size_t i = 0; i < values.size(); ++i) {
            const int column = static_cast<int>(i) + 1;
            if (!values[i])
                sqlite3_bind_null(st, column);
            else if (static_cast<int>(i) == blob)
                sqlite3_bind_blob(st, column, values[i]->data(), static_cast<int>(values[i]->size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_text(st, column, values[i]->c_str(), -1, SQLITE_TRANSIENT);
        }
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "insert: %s\n", sqlite3_errmsg(m_db));
            std::exit(1);
        }
        sqlite3_finalize(st);
    }

private:
    sqlite3* m_db = nullptr;
};

std::string compressed(const std::string& content) {
    std::string packed(ZSTD_compressBound(content.size()), '\0');
    const size_t size = ZSTD_compress(packed.data(), packed.size(), content.data(), content.size(), 3);
    if (ZSTD_isError(size)) {
        std::fprintf(stderr, "zstd: %s\n", ZSTD_getErrorName(size));
        std::exit(1);
    }
    packed.resize(size);
    return packed;
}

// ---------------------------------------------------------------- Goose

// SQLite's own text for a UTC time.
std::string sqliteTime(int64_t ms) {
    std::string text = iso(ms).substr(0, 19);
    text[10] = ' ';
    return text;
}

} // namespace

int64_t droidSessions(const fs::path& sessions, Rng& rng, Truth& truth, int64_t start, int64_t bulk, bool everyShape) {
    const std::string project = "-home-ann-src-app-" + hex(rng, 4);
    const std::string id = uuid(rng);
    const int64_t end = start + 60'000 + rng.below(3 * 3'600'000);
    const int turns = 1 + static_cast<int>(rng.below(40));
    DroidUsage own = droidTurns(rng, turns);
    int64_t written = 0;
    // An older release kept sessions at the top of the folder.
    const bool top = rng.chance(10);
    const fs::path folder = top ? sessions : sessions / project;
    const std::string transcript = droidTranscript(rng, id, start, end, bulk);
    writeQuietly(folder / (id + ".jsonl"), transcript, end);
    written += static_cast<int64_t>(transcript.size());
    // A sub-agent's session is a session of its own; the parent's inclusive figures take it in.
    DroidUsage child;
    const bool subAgent = everyShape || rng.chance(20);
    if (subAgent) {
        child = droidTurns(rng, 1 + static_cast<int>(rng.below(6)));
        const std::string childId = uuid(rng);
        const int64_t childEnd = start + (end - start) / 2;
        writeFile(folder / (childId + ".settings.json"), droidSettings(child, nullptr, childEnd), childEnd, truth);
        truth.count(droid, childEnd / 1000 * 1000, child.total());
    }
    DroidUsage inclusive = own;
    inclusive.input += child.input, inclusive.output += child.output, inclusive.create += child.create,
        inclusive.read += child.read;
    const std::string settings = droidSettings(own, subAgent ? &inclusive : nullptr, end);
    if (everyShape) {
        // The same session left at the top by an older release, smaller and older: the newer counts.
        DroidUsage earlier = droidTurns(rng, 1);
        writeQuietly(sessions / (id + ".settings.json"), droidSettings(earlier, nullptr, start), start);
        writeQuietly(sessions / ".favorites", "[\"" + id + "\"]", start);
    }
    writeFile(folder / (id + ".settings.json"), settings, end, truth);
    truth.count(droid, end / 1000 * 1000, own.total());
    return written + static_cast<int64_t>(settings.size());
}

int64_t zedThreads(const fs::path& data, Rng& rng, Truth& truth, const std::vector<int64_t>& starts, int64_t bulk) {
    Database db(data / "threads/threads.db",
                "CREATE TABLE IF NOT EXISTS threads (id TEXT PRIMARY KEY, summary TEXT NOT NULL, updated_at TEXT NOT "
                "NULL, data_type TEXT NOT NULL, data BLOB NOT NULL, parent_id TEXT, folder_paths TEXT, "
                "folder_paths_order TEXT, created_at TEXT)");
    int64_t written = 0;
    std::string parent;
    // The first start has a thread of every kind: a usual one, a shared one, an older plain
    // JSON one, a sub-agent's.
    std::vector<std::pair<int64_t, int>> threads;
    for (size_t i = 0; i < starts.size(); ++i)
        for (int k = 0; k < (i == 0 ? 4 : 1); ++k)
            threads.emplace_back(starts[i] + k * 600'000, i == 0 ? k : rng.chance(15) ? 2 : rng.chance(5) ? 1 : 0);
    for (size_t i = 0; i < threads.size(); ++i) {
        const int64_t start = threads[i].first;
        const int64_t end = start + 60'000 + rng.below(2 * 3'600'000);
        const bool legacy = threads[i].second == 2, shared = threads[i].second == 1;
        const bool subAgent = !parent.empty() && !legacy && !shared && (threads[i].second == 3 || rng.chance(20));
        ZedUsage cumulative;
        std::string messages, requests;
        int64_t ms = start;
        for (int turn = 0; !shared && (turn == 0 || static_cast<int64_t>(messages.size()) < bulk) && ms < end; ++turn) {
            const std::string messageId = uuid(rng);
            ZedUsage request;
            request.input = 3 + rng.below(4'000);
            request.output = 10 + rng.below(5'000);
            request.create = rng.chance(50) ? rng.below(12'000) : 0;
            request.read = rng.chance(80) ? 1'000 + rng.below(90'000) : 0;
            // A turn's requests add up; the per-request figures keep only the last one's.
            const int steps = 1 + static_cast<int>(rng.below(4));
            for (int s = 0; s < steps; ++s) {
                cumulative.input += request.input, cumulative.output += request.output,
                    cumulative.create += request.create, cumulative.read += request.read;
            }
            std::string prompt, answer;
            appendText(prompt, rng, 100 + rng.below(1'500));
            appendText(answer, rng, 100 + rng.below(1'500));
            messages += std::string(messages.empty() ? "" : ",") + R"({"User":{"id":")" + messageId +
                        R"(","content":[{"Text":"input_tokens )" + prompt + R"("}]}},{"Agent":{"content":[{"Text":")" +
                        answer + R"("}],"tool_results":{}}})";
            if (legacy)
                requests += std::string(requests.empty() ? "" : ",") + request.json() + ",{}";
            else
                requests += std::string(requests.empty() ? "" : ",") + "\"" + messageId + "\":" + request.json();
            ms += 1'000 + rng.below(120'000);
        }
        const std::string updated = rfc3339(end, rng);
        const std::string id = uuid(rng);
        const std::string json =
            legacy
                ? R"({"version":"0.2.0","summary":"Thread","updated_at":")" + updated + R"(","messages":[)" + messages +
                      R"(],"cumulative_token_usage":)" + cumulative.json() + R"(,"request_token_usage":[)" + requests +
                      "]}"
                : R"({"version":"0.3.0","title":")" + std::string(shared ? "🔗 Shared" : "Fix the build") +
                      R"(","messages":[)" + messages + R"(],"updated_at":")" + updated +
                      R"(","cumulative_token_usage":)" + cumulative.json() + R"(,"request_token_usage":{)" + requests +
                      R"(},"model":{"provider":"anthropic","model":"claude-sonnet-4-5"},"profile":"write"})";
        const std::string blob = legacy ? json : compressed(json);
        db.insert("INSERT INTO threads (id, summary, updated_at, data_type, data, parent_id, created_at) VALUES (?1, "
                  "?2, ?3, ?4, ?5, ?6, ?7)",
                  {id, "Thread", updated, legacy ? "json" : "zstd", blob,
                   subAgent ? std::optional(parent) : std::nullopt, rfc3339(start, rng)},
                  4);
        if (!subAgent)
            parent = id;
        truth.count(zed, end, cumulative.total());
        written += static_cast<int64_t>(blob.size());
    }
    truth.files++;
    truth.bytes += written;
    return written;
}

int64_t gooseSessions(const fs::path& data, Rng& rng, Truth& truth, const std::vector<int64_t>& starts) {
    const fs::path folder = data / "sessions";
    Database db(folder / "sessions.db",
                "CREATE TABLE IF NOT EXISTS sessions (id TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT '', description "
                "TEXT NOT NULL DEFAULT '', session_type TEXT NOT NULL DEFAULT 'user', working_dir TEXT NOT NULL, "
                "created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
                "extension_data TEXT DEFAULT '{}', total_tokens INTEGER, input_tokens INTEGER, output_tokens INTEGER, "
                "accumulated_total_tokens INTEGER, accumulated_input_tokens INTEGER, accumulated_output_tokens "
                "INTEGER, schedule_id TEXT, recipe_json TEXT, provider_name TEXT, model_config_json TEXT); "
                "CREATE TABLE IF NOT EXISTS usage_ledger (id INTEGER PRIMARY KEY AUTOINCREMENT, session_id TEXT NOT "
                "NULL REFERENCES sessions(id) ON DELETE CASCADE, created_timestamp INTEGER NOT NULL, model TEXT, "
                "input_tokens INTEGER, output_tokens INTEGER, total_tokens INTEGER, cache_read_tokens INTEGER, "
                "cache_write_tokens INTEGER, cost REAL, cost_source TEXT, is_compaction INTEGER DEFAULT 0)");
    int64_t written = 0;
    // The first start has a session that never reached the model and a sub-agent's beside it.
    std::vector<int64_t> sessions = starts;
    sessions.insert(sessions.begin() + 1, {starts[0] + 300'000, starts[0] + 600'000});
    for (size_t i = 0; i < sessions.size(); ++i) {
        const int64_t start = sessions[i];
        const int64_t end = start + 60'000 + rng.below(3 * 3'600'000);
        std::string day = iso(start).substr(0, 10);
        std::erase(day, '-');
        char id[32];
        std::snprintf(id, sizeof id, "%s_%zu", day.c_str(), i + 1);
        const bool idle = i == 1 || rng.chance(5); // never reached the model
        // Sessions of a release before the ledger, sessions whose every call it itemises, and
        // older sessions continued since, their history carried forward as one row.
        const int kind = i == 0 ? 0 : i == 2 ? 2 : rng.chance(50) ? 1 : rng.chance(50) ? 0 : 2;
        int64_t input = 0, output = 0, lastInput = 0, lastOutput = 0, carriedIn = 0, carriedOut = 0;
        const int calls = idle ? 0 : 1 + static_cast<int>(rng.below(60));
        const int firstItemised = kind == 0 ? calls : kind == 1 ? 0 : calls / 2;
        for (int c = 0; c < calls; ++c) {
            // The input takes in the cache; the context grows call by call.
            lastInput = 2'000 + c * 1'500 + rng.below(20'000);
            lastOutput = 10 + rng.below(3'000);
            input += lastInput, output += lastOutput;
            const int64_t ms = start + (end - start) * c / calls;
            if (c < firstItemised) {
                carriedIn += lastInput, carriedOut += lastOutput;
                continue;
            }
            if (c == firstItemised && kind == 2)
                db.insert("INSERT INTO usage_ledger (session_id, created_timestamp, input_tokens, output_tokens, "
                          "total_tokens, cost_source) VALUES (?1, ?2, ?3, ?4, ?5, 'carried_forward')",
                          {std::string(id), n(ms / 1000), n(carriedIn), n(carriedOut), n(carriedIn + carriedOut)});
            db.insert("INSERT INTO usage_ledger (session_id, created_timestamp, model, input_tokens, output_tokens, "
                      "total_tokens, cache_read_tokens, cache_write_tokens, cost, cost_source) VALUES (?1, ?2, "
                      "'claude-sonnet-4-5', ?3, ?4, ?5, ?6, 0, 0.01, 'provider_reported')",
                      {std::string(id), n(ms / 1000), n(lastInput), n(lastOutput), n(lastInput + lastOutput),
                       n(lastInput / 2)});
            truth.count(goose, ms / 1000 * 1000, lastInput + lastOutput);
        }
        const auto figure = [&](int64_t v) { return idle ? std::nullopt : std::optional(n(v)); };
        db.insert("INSERT INTO sessions (id, description, session_type, working_dir, created_at, updated_at, "
                  "total_tokens, input_tokens, output_tokens, accumulated_total_tokens, accumulated_input_tokens, "
                  "accumulated_output_tokens, provider_name) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                  "?12, ?13)",
                  {std::string(id), "fix the build", i == 2 || rng.chance(15) ? "sub_agent" : "user",
                   "/home/ann/src/app", sqliteTime(start), sqliteTime(end), figure(lastInput + lastOutput),
                   figure(lastInput), figure(lastOutput), figure(input + output), figure(input), figure(output),
                   "anthropic"});
        // What the ledger does not itemise is known only as part of the total.
        if (carriedIn + carriedOut > 0)
            truth.count(goose, end / 1000 * 1000, carriedIn + carriedOut);
        // A session of an older release, taken over by the database and left beside it.
        if (kind == 0 && (i == 0 || rng.chance(20))) {
            const std::string legacy = R"({"working_dir":"/home/ann/src/app","description":"fix the build",)"
                                       R"("message_count":4,"accumulated_total_tokens":)" +
                                       n(input + output) + R"(,"accumulated_input_tokens":)" + n(input) +
                                       R"(,"accumulated_output_tokens":)" + n(output) + "}\n" +
                                       R"({"id":"msg_1","role":"user","created":)" + n(start / 1000) +
                                       R"(,"content":[{"type":"text","text":"fix the build"}]})" + "\n";
            writeQuietly(folder / (std::string(id) + ".jsonl"), legacy, end);
        }
        written += 400;
    }
    truth.files++;
    truth.bytes += written;
    return written;
}

} // namespace generated
