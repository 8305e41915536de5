// Gemini CLI, OpenCode and Copilot CLI data in the shapes those tools write, with the truth of
// every answer.
//
// Gemini CLI: JSON Lines chats whose answers are appended again as they stream and once more
// after tool calls, header updates, checkpoints listing every message again, rewinds (the
// rewound answers were still spent), the older one-object form, project folders copied from
// the hash name to the short name, an older session resumed into the newer form (its messages
// appended again under their ids), sub-agents one folder down, a prompt history beside.
// OpenCode: one database in write-ahead-log mode whose answers keep only their last step's
// figures beside per-step step-finish parts, text and tool parts that quote figures, rows from
// before reasoning left the output (their total shows it), answers without steps, the older
// storage files (some sessions only there, some migrated into the database as well).
// Copilot CLI: session events with a usage record per model call (input including the cache),
// copies of those records in a forked session, and older sessions with only the per-model sums
// at each exit, resumed (the sums go on) or restarted (they start again).
#include "generated_logs.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>

namespace generated {

namespace {

// ---------------------------------------------------------------- Gemini CLI

struct GeminiMessage {
    std::string line; // its final form
    int64_t ms = 0;
};

std::string geminiUser(Rng& rng, int64_t ms, std::string& id) {
    id = uuid(rng);
    std::string text;
    appendText(text, rng, 40 + rng.below(400));
    return R"({"id":")" + id + R"(","timestamp":")" + iso(ms) + R"(","type":"user","content":[{"text":")" + text +
           R"("}]})";
}

std::string geminiAnswer(const std::string& id, int64_t ms, const std::string& text, const std::string& tokens,
                         const std::string& toolCalls = "") {
    std::string line = R"({"id":")" + id + R"(","timestamp":")" + iso(ms) + R"(","type":"gemini","content":")" + text +
                       R"(","thoughts":[{"subject":"Planning","description":"look at the tests","timestamp":")" +
                       iso(ms) + R"("}],"model":"gemini-2.5-pro")";
    if (!toolCalls.empty())
        line += R"(,"toolCalls":)" + toolCalls;
    if (!tokens.empty())
        line += R"(,"tokens":)" + tokens;
    return line + "}";
}

// Writes one session: the newer form unless `legacy`. Returns the messages' final lines.
std::vector<GeminiMessage> geminiTurns(Rng& rng, Truth& truth, int64_t& ms, int turns, std::string& jsonl,
                                       std::vector<GeminiMessage>& all) {
    std::vector<GeminiMessage> added;
    for (int t = 0; t < turns; ++t) {
        std::string userId;
        const std::string user = geminiUser(rng, ms, userId);
        jsonl += user + "\n";
        all.push_back({user, ms});
        ms += 2'000 + rng.below(30'000);
        const std::string id = uuid(rng);
        const int64_t input = 2'000 + rng.below(60'000), output = 20 + rng.below(3'000);
        const int64_t cached = rng.chance(60) ? input * rng.below(95) / 100 : 0;
        const int64_t thoughts = rng.chance(70) ? rng.below(900) : 0, tool = rng.chance(10) ? rng.below(300) : 0;
        const int64_t total = input + output + thoughts + tool;
        const std::string tokens = R"({"input":)" + n(input) + R"(,"output":)" + n(output) + R"(,"cached":)" +
                                   n(cached) + R"(,"thoughts":)" + n(thoughts) + R"(,"tool":)" + n(tool) +
                                   R"(,"total":)" + n(total) + "}";
        std::string text;
        appendText(text, rng, 100 + rng.below(2'000));
        if (rng.chance(50)) // written as it streams, before its figures arrive
            jsonl += geminiAnswer(id, ms, text.substr(0, text.size() / 2), "") + "\n";
        std::string final = geminiAnswer(id, ms, text, tokens);
        jsonl += final + "\n";
        if (rng.chance(30)) { // again once its tool call finished
            final = geminiAnswer(
                id, ms, text, tokens,
                R"([{"id":"call_1","name":"read_file","args":{"path":"src/main.cpp"},"status":"success","result":[{"functionResponse":{"response":{"output":"tokens: {\"input\": 5}"}}}]}])");
            jsonl += final + "\n";
        }
        truth.count(gemini, ms, total);
        all.push_back({final, ms});
        added.push_back({final, ms});
        if (rng.chance(40))
            jsonl += R"({"$set":{"lastUpdated":")" + iso(ms + 50) +
                     R"("}})"
                     "\n";
        if (rng.chance(4)) { // compression rewrote the history: every message again
            jsonl += R"({"$set":{"messages":[)";
            for (size_t i = 0; i < all.size(); ++i)
                jsonl += (i ? "," : "") + all[i].line;
            jsonl += "]}}\n";
        }
        if (rng.chance(3)) // rewound to before the last prompt: that answer was spent all the same
            jsonl += R"({"$rewindTo":")" + userId + "\"}\n";
        ms += 5'000 + rng.below(120'000);
    }
    return added;
}

std::string geminiHeader(const std::string& session, const std::string& projectHash, int64_t ms,
                         const char* kind = "main") {
    return R"({"sessionId":")" + session + R"(","projectHash":")" + projectHash + R"(","startTime":")" + iso(ms) +
           R"(","lastUpdated":")" + iso(ms) + R"(","kind":")" + kind + "\"}\n";
}

std::string geminiLegacy(const std::string& session, const std::string& projectHash, int64_t start,
                         const std::vector<GeminiMessage>& messages) {
    std::string out = "{\n  \"sessionId\": \"" + session + "\",\n  \"projectHash\": \"" + projectHash +
                      "\",\n  \"startTime\": \"" + iso(start) + "\",\n  \"lastUpdated\": \"" +
                      iso(messages.empty() ? start : messages.back().ms) + "\",\n  \"messages\": [\n";
    for (size_t i = 0; i < messages.size(); ++i)
        out += "    " + messages[i].line + (i + 1 < messages.size() ? ",\n" : "\n");
    return out + "  ]\n}\n";
}

// ---------------------------------------------------------------- Copilot CLI

std::string copilotEvent(const std::string& type, int64_t ms, const std::string& data, Rng& rng, std::string& parent) {
    const std::string id = uuid(rng);
    std::string line = R"({"type":")" + type + R"(","data":)" + data + R"(,"id":")" + id + R"(","timestamp":")" +
                       iso(ms) + R"(","parentId":)" + (parent.empty() ? "null" : "\"" + parent + "\"") + "}\n";
    parent = id;
    return line;
}

struct CopilotCall {
    std::string model;
    int64_t input, output, cacheRead, cacheWrite, reasoning;
};

CopilotCall copilotCall(Rng& rng) {
    static const char* const models[] = {"claude-sonnet-4.6", "gpt-5.2", "gemini-3-pro"};
    CopilotCall call{models[rng.below(3)], 3'000 + rng.below(80'000), 10 + rng.below(2'000), 0, 0, 0};
    call.cacheRead = call.input * rng.below(90) / 100;
    call.cacheWrite = rng.chance(30) ? std::min<int64_t>(call.input - call.cacheRead, rng.below(3'000)) : 0;
    call.reasoning = rng.chance(50) ? call.output * rng.below(60) / 100 : 0;
    return call;
}

std::string copilotUsage(const CopilotCall& call) {
    return R"("model":")" + call.model + R"(","inputTokens":)" + n(call.input) + R"(,"outputTokens":)" +
           n(call.output) + R"(,"cacheReadTokens":)" + n(call.cacheRead) + R"(,"cacheWriteTokens":)" +
           n(call.cacheWrite) + R"(,"reasoningTokens":)" + n(call.reasoning);
}

// ---------------------------------------------------------------- OpenCode

struct OpenCodeTokens {
    int64_t input, output, reasoning, read, write;
    bool reasoningInOutput = false; // written before reasoning left the output
    std::string json() const {
        const int64_t out = reasoningInOutput ? output + reasoning : output;
        std::string t = R"({"input":)" + n(input) + R"(,"output":)" + n(out) + R"(,"reasoning":)" + n(reasoning) +
                        R"(,"cache":{"read":)" + n(read) + R"(,"write":)" + n(write) + "}";
        return t + R"(,"total":)" + n(spent()) + "}";
    }
    int64_t spent() const { return input + output + reasoning + read + write; }
};

OpenCodeTokens openCodeStep(Rng& rng) {
    OpenCodeTokens t{5 + rng.below(3'000), 10 + rng.below(2'000), rng.chance(40) ? rng.below(600) : 0,
                     rng.chance(80) ? 1'000 + rng.below(60'000) : 0, rng.chance(30) ? rng.below(3'000) : 0};
    t.reasoningInOutput = t.reasoning > 0 && rng.chance(20);
    return t;
}

class Db {
public:
    explicit Db(const fs::path& path) {
        fs::create_directories(path.parent_path());
        if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK) {
            std::fprintf(stderr, "cannot open %s\n", path.c_str());
            std::exit(1);
        }
        exec("PRAGMA journal_mode=WAL");
        exec("CREATE TABLE IF NOT EXISTS session (id TEXT PRIMARY KEY, project_id TEXT NOT NULL, parent_id TEXT, "
             "slug TEXT NOT NULL, directory TEXT NOT NULL, title TEXT NOT NULL, version TEXT NOT NULL, "
             "time_created INTEGER NOT NULL, time_updated INTEGER NOT NULL)");
        exec("CREATE TABLE IF NOT EXISTS message (id TEXT PRIMARY KEY, session_id TEXT NOT NULL, time_created "
             "INTEGER NOT NULL, time_updated INTEGER NOT NULL, data TEXT NOT NULL)");
        exec("CREATE TABLE IF NOT EXISTS part (id TEXT PRIMARY KEY, message_id TEXT NOT NULL, session_id TEXT NOT "
             "NULL, time_created INTEGER NOT NULL, time_updated INTEGER NOT NULL, data TEXT NOT NULL)");
        exec("CREATE INDEX IF NOT EXISTS part_message_idx ON part (message_id)");
        exec("BEGIN");
    }
    ~Db() {
        exec("COMMIT");
        sqlite3_close(m_db);
    }
    void exec(const char* sql) {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(m_db));
            std::exit(1);
        }
    }
    void row(const char* table, const std::string& id, const std::string& owner, const std::string& session,
             int64_t created, int64_t updated, const std::string& data) {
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

int64_t geminiSession(const fs::path& home, Rng& rng, Truth& truth, int64_t start, int64_t bulk, bool everyShape) {
    const std::string session = uuid(rng), hash = hex(rng, 64), slug = "project-" + hex(rng, 4);
    // Before the short names, a project's folder was its path's hash; the move copied it.
    const bool hashed = everyShape || rng.chance(30);
    const fs::path project = home / "tmp" / (hashed ? hash : slug);
    const std::string stem = "session-" + iso(start).substr(0, 16) + "-" + session.substr(0, 8);
    int64_t ms = start;
    int64_t written = 0;
    const int turns = static_cast<int>(1 + bulk / 6'000);
    const bool legacy = everyShape || rng.chance(20);
    std::string jsonl = geminiHeader(session, hash, ms);
    std::vector<GeminiMessage> all;
    geminiTurns(rng, truth, ms, turns, jsonl, all);
    std::string file;
    fs::path path;
    if (legacy) {
        file = geminiLegacy(session, hash, start, all);
        path = project / "chats" / (stem + ".json");
    } else {
        file = jsonl;
        path = project / "chats" / (stem + ".jsonl");
    }
    writeFile(path, file, ms, truth);
    written += static_cast<int64_t>(file.size());
    if (legacy && (everyShape || rng.chance(50))) {
        // Resumed by a newer version: the messages again, under their ids, then new turns.
        std::string resumed = geminiHeader(session, hash, ms);
        for (const GeminiMessage& m : all)
            resumed += m.line + "\n";
        ms += 3'600'000;
        geminiTurns(rng, truth, ms, 1 + turns / 3, resumed, all);
        writeFile(project / "chats" / (stem + "-resumed.jsonl"), resumed, ms, truth);
        written += static_cast<int64_t>(resumed.size());
    }
    if (hashed && (everyShape || rng.chance(50))) {
        // The move to short folder names copied the whole folder.
        const fs::path copy = home / "tmp" / slug / "chats" / path.filename();
        writeFile(copy, file, ms, truth);
        writeQuietly(home / "tmp" / slug / ".project_root", "/home/ana/" + slug, ms);
        written += static_cast<int64_t>(file.size());
    }
    if (everyShape || rng.chance(15)) {
        // A sub-agent's chat one folder down.
        std::string child = geminiHeader(uuid(rng), hash, ms, "subagent");
        std::vector<GeminiMessage> childMessages;
        geminiTurns(rng, truth, ms, 1 + static_cast<int>(rng.below(3)), child, childMessages);
        writeFile(project / "chats" / session / (uuid(rng) + ".jsonl"), child, ms, truth);
        written += static_cast<int64_t>(child.size());
    }
    // The prompt history beside the chats is not usage.
    std::string logs = "[\n";
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].line.find("\"type\":\"user\"") != std::string::npos)
            logs += R"(  {"sessionId": ")" + session + R"(", "messageId": )" + n(static_cast<int64_t>(i)) +
                    R"(, "type": "user", "message": "input_tokens 500", "timestamp": ")" + iso(all[i].ms) + "\"},\n";
    logs += R"(  {"sessionId": ")" + session +
            R"(", "messageId": -1, "type": "user", "message": "/stats"})"
            "\n]\n";
    writeQuietly(project / "logs.json", logs, ms);
    return written;
}

int64_t copilotSession(const fs::path& home, Rng& rng, Truth& truth, int64_t start, int64_t bulk, bool everyShape) {
    int64_t written = 0;
    for (int shape = 0; shape < (everyShape ? 2 : 1); ++shape) {
        // Older versions wrote no usage records, only the sums at each exit.
        const bool records = everyShape ? shape == 0 : rng.chance(70);
        const std::string id = uuid(rng);
        std::string parent, out, copy;
        int64_t ms = start + shape * 60'000;
        out += copilotEvent("session.start", ms,
                            R"({"sessionId":")" + id +
                                R"(","version":1,"producer":"copilot-agent","copilotVersion":"1.0.80","startTime":")" +
                                iso(ms) + R"(","context":{"cwd":"/home/ana/app"}})",
                            rng, parent);
        const int calls = static_cast<int>(1 + bulk / 5'000);
        int segments = records ? 1 : static_cast<int>(1 + rng.below(3));
        if (everyShape && !records)
            segments = 3;
        int64_t sessionStart = ms;
        std::map<std::string, std::pair<int64_t, int64_t>> sums; // model: input, output
        std::vector<std::string> recordLines;
        int sequence = 0;
        for (int segment = 0; segment < segments; ++segment) {
            std::map<std::string, int64_t> added;
            if (segment > 0 && (rng.chance(30) || (everyShape && segment == 2))) {
                // A version that started its counts again on resume.
                sums.clear();
                sessionStart = ms;
            }
            for (int c = 0; c < std::max(1, calls / segments); ++c) {
                std::string text;
                appendText(text, rng, 50 + rng.below(600));
                out +=
                    copilotEvent("user.message", ms, R"({"content":")" + text + R"(","attachments":[]})", rng, parent);
                ms += 1'000 + rng.below(20'000);
                const CopilotCall call = copilotCall(rng);
                appendText(text, rng, 100 + rng.below(1'500));
                out += copilotEvent("assistant.message", ms,
                                    R"({"messageId":")" + uuid(rng) + R"(","content":")" + text +
                                        R"(","toolRequests":[],"outputTokens":)" + n(call.output) + "}",
                                    rng, parent);
                sums[call.model].first += call.input;
                sums[call.model].second += call.output;
                if (records) {
                    const std::string line = copilotEvent(
                        "session.usage_record", ms,
                        R"({"usage":{)" + copilotUsage(call) +
                            R"(,"cost":1,"initiator":"user","interactionType":"conversation","apiCallId":")" +
                            uuid(rng) +
                            R"(","copilotUsage":{"totalNanoAiu":120000},"accounting":{"sourceSessionId":")" + id +
                            R"(","sequence":)" + n(++sequence) + R"(,"usageId":")" + uuid(rng) + "\"}}}",
                        rng, parent);
                    out += line;
                    recordLines.push_back(line);
                    truth.count(copilot, ms, call.input + call.output);
                } else {
                    added[call.model] += call.input + call.output;
                }
                ms += 2'000 + rng.below(60'000);
            }
            std::string metrics;
            for (const auto& [model, sum] : sums) {
                if (!metrics.empty())
                    metrics += ',';
                metrics += '"' + model;
                metrics += R"(":{"requests":{"count":3,"cost":3},"usage":{"inputTokens":)" + n(sum.first) +
                           R"(,"outputTokens":)" + n(sum.second) +
                           R"(,"cacheReadTokens":0,"cacheWriteTokens":0,"reasoningTokens":0}})";
            }
            out += copilotEvent(
                "session.shutdown", ms,
                R"({"shutdownType":"routine","sessionStartTime":)" + n(sessionStart) +
                    R"(,"totalApiDurationMs":42000,"codeChanges":{"linesAdded":3,"linesRemoved":1,"filesModified":[]},"modelMetrics":{)" +
                    metrics + "}}",
                rng, parent);
            for (const auto& [model, tokens] : added)
                if (tokens > 0)
                    truth.count(copilot, ms, tokens);
            ms += 3'600'000 + rng.below(7'200'000);
        }
        const fs::path dir = home / "session-state" / id;
        writeFile(dir / "events.jsonl", out, ms, truth);
        writeQuietly(dir / "workspace.yaml", "id: " + id + "\ncwd: /home/ana/app\nsummary: fix the tests\n", ms);
        written += static_cast<int64_t>(out.size());
        if (records && (everyShape || rng.chance(15))) {
            // A session started from this one replays its usage records.
            std::string fork;
            std::string forkParent;
            fork += copilotEvent("session.start", ms, R"({"sessionId":")" + uuid(rng) + R"(","version":1})", rng,
                                 forkParent);
            for (const std::string& line : recordLines)
                fork += line;
            writeFile(home / "session-state" / uuid(rng) / "events.jsonl", fork, ms, truth);
            written += static_cast<int64_t>(fork.size());
        }
    }
    return written;
}

int64_t openCodeSessions(const fs::path& data, Rng& rng, Truth& truth, const std::vector<int64_t>& starts, int64_t bulk,
                         const char* database, App app) {
    int64_t written = 0;
    Db db(data / database);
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
            if (inFiles)
                writeQuietly(data / "storage/message" / session / (user + ".json"),
                             R"({"id":")" + user + R"(","sessionID":")" + session + "\"," + userData.substr(1), ms);
            const int64_t created = ms + 500;
            // Very old answers have no steps: their own figures are the answer's.
            const int steps = rng.chance(5) ? 0 : static_cast<int>(1 + rng.below(4));
            std::vector<std::pair<std::string, std::string>> parts; // id, data
            OpenCodeTokens last{};
            int64_t spent = 0;
            for (int k = 0; k < steps; ++k) {
                parts.emplace_back("prt_" + hex(rng, 24),
                                   R"({"type":"step-start","snapshot":")" + hex(rng, 40) + "\"}");
                std::string text;
                appendText(text, rng, 200 + rng.below(3'000));
                parts.emplace_back("prt_" + hex(rng, 24), R"({"type":"text","text":")" + text + "\"}");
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
            const std::string fork = "ses_" + hex(rng, 24);
            std::map<std::string, std::string> renamed;
            for (const Row& row : rows)
                renamed[row.id] = (row.table == std::string_view("part") ? "prt_" : "msg_") + hex(rng, 24);
            for (const Row& row : rows) {
                std::string copied = row.data;
                const std::string key = "\"parentID\":\"";
                if (const size_t at = copied.find(key); at != std::string::npos) {
                    const size_t from = at + key.size(), to = copied.find('"', from);
                    if (auto it = renamed.find(copied.substr(from, to - from)); it != renamed.end())
                        copied.replace(from, to - from, it->second);
                }
                db.row(row.table, renamed[row.id], row.owner.empty() ? "" : renamed[row.owner], fork, row.created,
                       row.updated, copied);
                written += static_cast<int64_t>(copied.size());
            }
        }
    }
    return written;
}

} // namespace generated
