// pi sessions: ROOT/pi/agent/sessions/--<working directory>--/<time>_<id>.jsonl (linked as ~/.pi),
// and flat in ROOT/pi-env/sessions ($PI_CODING_AGENT_SESSION_DIR).
// Shapes: a session header, then one entry per line with its id, its parent's and its time: model
// changes, user messages, answers whose usage tells the uncached input, cache reads and writes
// apart and the output with its reasoning, tool results, labels; an answer cut off (its partial
// usage was billed) and one that failed before its stream (all zeros); compactions and branch
// summaries with the usage of their own model call, usage entries (a cache kept warm); sessions
// resumed (appended to) and forked or cloned (copied into a new file with the same ids and times).
// Truth: each model call once, input + cache reads + cache writes + output, dated by its entry.
#include "generated_logs.h"

namespace generated {

namespace {

struct PiUsage {
    int64_t input = 0, output = 0, cacheRead = 0, cacheWrite = 0, reasoning = 0;
    int64_t total() const { return input + output + cacheRead + cacheWrite; }
    std::string json() const {
        const double cost = static_cast<double>(input * 3 + output * 15 + cacheRead * 3 / 10) / 1e6;
        char costs[160];
        std::snprintf(costs, sizeof costs,
                      R"("cost":{"input":%.6f,"output":%.6f,"cacheRead":%.6f,"cacheWrite":%.6f,"total":%.6f})",
                      static_cast<double>(input) * 3e-6, static_cast<double>(output) * 15e-6,
                      static_cast<double>(cacheRead) * 3e-7, static_cast<double>(cacheWrite) * 3.75e-6, cost);
        return R"({"input":)" + n(input) + R"(,"output":)" + n(output) + R"(,"cacheRead":)" + n(cacheRead) +
               R"(,"cacheWrite":)" + n(cacheWrite) + (reasoning ? R"(,"reasoning":)" + n(reasoning) : std::string()) +
               R"(,"totalTokens":)" + n(total()) + "," + costs + "}";
    }
};

PiUsage piCall(Rng& rng, int64_t context) {
    PiUsage usage;
    usage.cacheRead = context * (50 + rng.below(50)) / 100;
    usage.input = context - usage.cacheRead + 1 + rng.below(3'000);
    usage.cacheWrite = rng.chance(30) ? rng.below(6'000) : 0;
    usage.output = 20 + rng.below(3'000);
    usage.reasoning = rng.chance(40) ? usage.output * rng.below(60) / 100 : 0;
    return usage;
}

class PiSession {
public:
    PiSession(Rng& rng, Truth& truth, int64_t ms) : m_rng(rng), m_truth(truth), m_ms(ms) {}

    std::string entry(const std::string& type, const std::string& body) {
        const std::string id = hex(m_rng, 8);
        std::string line = R"({"type":")" + type + R"(","id":")" + id + R"(","parentId":)" +
                           (m_parent.empty() ? std::string("null") : "\"" + m_parent + "\"") + R"(,"timestamp":")" +
                           iso(m_ms) + "\"," + body + "}\n";
        m_parent = id;
        m_ids.push_back(id);
        m_lines.push_back(line);
        return line;
    }
    void user() {
        std::string text;
        appendText(text, m_rng, 20 + m_rng.below(400));
        m_ms += 5'000 + m_rng.below(60'000);
        entry("message", R"("message":{"role":"user","content":")" + text + R"(","timestamp":)" + n(m_ms - 3) + "}");
    }
    // An answer; `stop` "aborted" or "error" for one that did not finish.
    void answer(const PiUsage& usage, const std::string& stop) {
        const int64_t asked = m_ms + 200;
        m_ms += 1'500 + m_rng.below(40'000);
        std::string text;
        appendText(text, m_rng, 40 + m_rng.below(1'200));
        entry("message",
              R"("message":{"role":"assistant","content":[{"type":"text","text":")" + text +
                  R"("}],"api":"anthropic-messages","provider":"anthropic","model":"claude-sonnet-4-5","usage":)" +
                  usage.json() + R"(,"stopReason":")" + stop + "\"" +
                  (stop == "error" ? R"(,"errorMessage":"overloaded")" : std::string()) + R"(,"timestamp":)" +
                  n(asked) + "}");
        count(usage);
    }
    void toolResult() {
        std::string output;
        appendText(output, m_rng, 50 + m_rng.below(2'000));
        m_ms += 300 + m_rng.below(5'000);
        // A tool's output may quote usage figures; they are not a call.
        entry("message", R"("message":{"role":"toolResult","toolCallId":"toolu_)" + hex(m_rng, 12) +
                             R"(","toolName":"bash","content":[{"type":"text","text":"{\"usage\":{\"input\":900}} )" +
                             output + R"("}],"isError":false,"timestamp":)" + n(m_ms) + "}");
    }
    // An entry whose usage is that of a model call of its own.
    void withUsage(const std::string& type, const std::string& body, const PiUsage& usage) {
        m_ms += 2'000 + m_rng.below(20'000);
        entry(type, body + R"(,"usage":)" + usage.json());
        count(usage);
    }
    void count(const PiUsage& usage) {
        if (usage.total() > 0)
            m_truth.count(pi, m_ms, usage.total());
    }

    Rng& m_rng;
    Truth& m_truth;
    int64_t m_ms;
    std::string m_parent;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_ids;
};

std::string piHeader(const std::string& id, int64_t ms, const std::string& cwd, const std::string& parent) {
    return R"({"type":"session","version":3,"id":")" + id + R"(","timestamp":")" + iso(ms) + R"(","cwd":")" + cwd +
           "\"" + (parent.empty() ? std::string() : R"(,"parentSession":")" + parent + "\"") + "}\n";
}

fs::path piFile(const fs::path& folder, const std::string& id, int64_t ms) {
    std::string stamp = iso(ms);
    for (char& c : stamp)
        if (c == ':' || c == '.')
            c = '-';
    return folder / (stamp + "_" + id + ".jsonl");
}

} // namespace

int64_t piSession(const fs::path& sessions, Rng& rng, Truth& truth, int64_t start, int64_t bulk, bool everyShape,
                  bool flat) {
    const std::string project = "project" + n(rng.below(6));
    const std::string cwd = "/home/dev/" + project;
    const fs::path folder = flat ? sessions : sessions / ("--home-dev-" + project + "--");
    const std::string id = uuid(rng);
    PiSession session(rng, truth, start);
    session.entry("model_change", R"("provider":"anthropic","modelId":"claude-sonnet-4-5")");
    int64_t context = 4'000 + rng.below(20'000), bytes = 0;
    for (int turn = 0; bytes < bulk; ++turn) {
        session.user();
        const int calls = static_cast<int>(1 + rng.below(5));
        for (int call = 0; call < calls; ++call) {
            const PiUsage usage = piCall(rng, context);
            context += usage.output + 800;
            session.answer(usage, call + 1 < calls ? "toolUse" : "stop");
            if (call + 1 < calls)
                session.toolResult();
        }
        if ((everyShape && turn == 0) || rng.chance(4)) {
            // Cut off mid-stream: its input and cache were billed, part of its output too.
            PiUsage partial = piCall(rng, context);
            partial.output /= 3;
            session.answer(partial, "aborted");
            // Failed before its stream began: nothing billed.
            session.answer(PiUsage{}, "error");
        }
        if ((everyShape && turn == 0) || rng.chance(3))
            session.entry("label", R"("targetId":")" + session.m_parent + R"(","label":"checkpoint")");
        if ((everyShape && turn == 1) || context > 160'000) {
            PiUsage summary{context, 1'000 + rng.below(2'000), 0, 0, 0};
            session.withUsage("compaction",
                              R"("summary":"The user asked to fix the build.","firstKeptEntryId":")" +
                                  session.m_parent + R"(","tokensBefore":)" + n(context),
                              summary);
            context = 20'000;
        }
        if ((everyShape && turn == 1) || rng.chance(3))
            session.withUsage("branch_summary",
                              R"("fromId":")" + session.m_parent + R"(","summary":"Tried another way.")",
                              PiUsage{12'000 + rng.below(8'000), 400 + rng.below(600), 0, 0, 0});
        if ((everyShape && turn == 1) || rng.chance(2))
            session.withUsage("usage", R"("kind":"cache_warm","provider":"anthropic","model":"claude-sonnet-4-5")",
                              PiUsage{0, 0, context, 0, 0});
        bytes = 0;
        for (const std::string& line : session.m_lines)
            bytes += static_cast<int64_t>(line.size());
    }
    std::string whole = piHeader(id, start, cwd, "");
    for (const std::string& line : session.m_lines)
        whole += line;
    const fs::path path = piFile(folder, id, start);
    writeFile(path, whole, session.m_ms, truth);
    int64_t written = static_cast<int64_t>(whole.size());

    if (everyShape || rng.chance(25)) {
        // A fork (or a clone): the entries up to a point copied unchanged into a new session, then
        // calls of its own.
        const size_t kept = 1 + static_cast<size_t>(rng.below(static_cast<int64_t>(session.m_lines.size())));
        const std::string forkId = uuid(rng);
        const int64_t forked = session.m_ms + 60'000;
        PiSession fork(rng, truth, forked);
        fork.m_parent = session.m_ids[kept - 1];
        std::string copy = piHeader(forkId, forked, cwd, path.string());
        for (size_t i = 0; i < kept; ++i)
            copy += session.m_lines[i];
        fork.user();
        fork.answer(piCall(rng, context), "stop");
        for (const std::string& line : fork.m_lines)
            copy += line;
        writeFile(piFile(folder, forkId, forked), copy, fork.m_ms, truth);
        written += static_cast<int64_t>(copy.size());
    }
    return written;
}

} // namespace generated
