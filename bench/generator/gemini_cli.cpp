// Gemini CLI chats: ROOT/gemini/tmp/<project>/chats (linked as ~/.gemini).
// Shapes: JSON Lines chats whose answers are appended again as they stream and once more after
// tool calls, header updates, checkpoints listing every message again, rewinds (the rewound
// answers were still spent), the older one-object form, project folders copied from the hash
// name to the short name, an older session resumed into the newer form (its messages appended
// again under their ids), sub-agents one folder down, a prompt history beside.
// Truth: each answer once, its last figures: input (cached inside) and output with thoughts.
#include "generated_logs.h"

namespace generated {

namespace {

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

} // namespace generated
