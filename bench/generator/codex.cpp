// Codex rollouts: ROOT/codex/sessions/YYYY/MM/DD/rollout-*.jsonl and codex/archived_sessions
// (linked as ~/.codex), codex-env/sessions ($CODEX_HOME).
// Shapes: token_count lines repeated by rate-limit updates, a null info, compaction estimates,
// context-window fillers, token_usage_record lines (with cache writes inside the input, and a
// compaction's record without a token count), archived copies, moved sessions, forks that
// replay their parent with new timestamps, sub-agents in the paginated layout whose inherited
// history is numbered below their start ordinal, rollouts idle for a week compressed to
// .jsonl.zst (some beside their plain form), an old file without usage.
// Truth: each response once (a turn's last usage, or a compaction's record), input and output.
#include "codex_lines.h"
#include "generated_logs.h"

#include <zstd.h>

namespace generated {

namespace {

// A rollout Codex compressed after a week without use (name.jsonl.zst, one zstd frame).
void writeCompressed(const fs::path& path, const std::string& content, int64_t lastMs, Truth& truth) {
    std::string packed(ZSTD_compressBound(content.size()), '\0');
    const size_t size = ZSTD_compress(packed.data(), packed.size(), content.data(), content.size(), 3);
    if (ZSTD_isError(size)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), ZSTD_getErrorName(size));
        std::exit(1);
    }
    packed.resize(size);
    writeFile(path, packed, lastMs, truth);
}

struct CodexThread {
    std::string id;
    std::vector<std::string> lines; // replayed by a fork
    CodexUsage total;
    CodexUsage last; // the last response's
    int64_t ms = 0;
};

// The line with its place in a paginated rollout, after its date.
std::string withOrdinal(const std::string& line, int64_t ordinal) {
    const size_t at = line.find("\",\"type\":\"");
    return line.substr(0, at + 2) + R"("ordinal":)" + n(ordinal) + "," + line.substr(at + 2);
}

std::string codexMeta(int64_t ms, const std::string& id, const std::string& extra) {
    return R"({"timestamp":")" + iso(ms) + R"(","type":"session_meta","payload":{"id":")" + id + R"(","timestamp":")" +
           iso(ms) + R"(","cwd":"/home/dev/app","originator":"codex_cli_rs","cli_version":"0.63.0","source":"cli",)" +
           extra + R"("model_provider":"openai","git":{"commit_hash":"abc","branch":"main"}}})";
}

// Appends turns to `thread` until `out` reaches `bulkTarget` bytes; true responses go to truth.
void codexTurns(std::string& out, CodexThread& thread, Rng& rng, Truth& truth, int64_t bulkTarget, bool records) {
    auto add = [&](const std::string& line) {
        out += line + "\n";
        thread.lines.push_back(line);
    };
    while (static_cast<int64_t>(out.size()) < bulkTarget) {
        add(R"({"timestamp":")" + iso(thread.ms) +
            R"(","type":"turn_context","payload":{"cwd":"/home/dev/app","approval_policy":"on-request","model":"gpt-5-codex","effort":"medium","summary":"auto"}})");
        std::string item =
            R"({"timestamp":")" + iso(thread.ms) +
            R"(","type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":")";
        appendText(item, rng, 300 + rng.below(rng.chance(20) ? 40'000 : 3'000));
        add(item + "\"}]}}");
        thread.ms += 1'000 + rng.below(20'000);
        CodexUsage last;
        last.input = 2'000 + rng.below(60'000);
        last.cached = rng.below(last.input);
        last.output = 10 + rng.below(4'000);
        last.reasoning = rng.below(last.output);
        last.total = last.input + last.output;
        if (records) // newer versions name the cache writes, a part of the input
            last.cacheWrite = rng.below(last.input - last.cached + 1);
        thread.total += last;
        thread.last = last;
        if (records)
            add(R"({"timestamp":")" + iso(thread.ms) + R"(","type":"token_usage_record","payload":{"thread_id":")" +
                thread.id + R"(","turn_id":"t)" + n(rng.below(1000)) + R"(","response_id":"resp_)" + uuid(rng) +
                R"(","usage":)" + codexUsage(last) + R"(,"thread_token_usage":)" + codexUsage(thread.total) + "}}");
        add(tokenCount(thread.ms, thread.total, last, rng));
        truth.count(codex, thread.ms, last.total);
        // Rate-limit updates repeat the line unchanged, later.
        for (int64_t r = rng.below(3); r > 0; --r)
            add(tokenCount(thread.ms + 300 * r, thread.total, last, rng));
        if (rng.chance(4)) { // a compaction's estimate: no tokens spent
            CodexUsage estimate;
            estimate.total = 40'000 + rng.below(20'000);
            if (records && rng.chance(2)) {
                // The compaction's own request has a usage record and no token count of its own.
                CodexUsage compaction;
                compaction.input = 30'000 + rng.below(90'000);
                compaction.output = 500 + rng.below(3'000);
                compaction.total = compaction.input + compaction.output;
                add(R"({"timestamp":")" + iso(thread.ms + 4'000) +
                    R"(","type":"token_usage_record","payload":{"thread_id":")" + thread.id + R"(","turn_id":"t)" +
                    n(rng.below(1000)) + R"(","response_id":"resp_)" + uuid(rng) + R"(","usage":)" +
                    codexUsage(compaction) + "}}");
                truth.count(codex, thread.ms + 4'000, compaction.total);
            }
            add(tokenCount(thread.ms + 5'000, thread.total, estimate, rng));
        }
        if (rng.chance(2)) { // the context window ran full: a filler total
            CodexUsage full, delta;
            full.total = 272'000;
            delta.total = rng.below(5'000);
            thread.total = full;
            add(tokenCount(thread.ms + 6'000, thread.total, delta, rng));
        }
        thread.ms += 10'000 + rng.below(rng.chance(10) ? 900'000 : 90'000);
    }
}

fs::path rolloutPath(const fs::path& sessions, int64_t ms, const std::string& id) {
    const time_t seconds = static_cast<time_t>(ms / 1000);
    tm t{};
    gmtime_r(&seconds, &t);
    char dir[64], name[192];
    std::snprintf(dir, sizeof dir, "%04d/%02d/%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    std::snprintf(name, sizeof name, "rollout-%04d-%02d-%02dT%02d-%02d-%02d-%s.jsonl", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, id.c_str());
    return sessions / dir / name;
}

} // namespace

// `everyShape`: usage records and a paginated sub-agent, so that small trees hold them.
size_t codexSession(const fs::path& home, Rng& rng, Truth& truth, int64_t startMs, int64_t bulkTarget, int64_t now,
                    bool everyShape) {
    CodexThread thread;
    thread.id = uuid(rng);
    thread.ms = startMs;
    const bool records = rng.chance(3) || everyShape; // newer versions also write usage records
    std::string out = codexMeta(startMs, thread.id, "") + "\n";
    thread.lines.push_back(out.substr(0, out.size() - 1));
    // Before the first answer, only rate limits.
    out += R"({"timestamp":")" + iso(startMs + 400) +
           R"(","type":"event_msg","payload":{"type":"token_count","info":null,"rate_limits":)" + rateLimits(rng) +
           "}}\n";
    codexTurns(out, thread, rng, truth, bulkTarget, records);
    const fs::path path = rolloutPath(home / "sessions", startMs, thread.id);
    size_t written = out.size();
    const int fate = static_cast<int>(rng.below(20));
    if (fate == 0) {
        // Archived: moved out of the sessions folder.
        writeFile(home / "archived_sessions" / path.filename(), out, thread.ms, truth);
    } else if (thread.ms < now - 7 * 86'400'000ll && fate < 6) {
        // Idle for a week: compressed, the plain file removed; now and then caught between
        // the two, or decompressed again to be resumed, when both are there.
        writeCompressed(fs::path(path.string() + ".zst"), out, thread.ms, truth);
        if (fate == 2)
            writeFile(path, out, thread.ms, truth);
    } else {
        writeFile(path, out, thread.ms, truth);
        if (fate == 1) { // an archived copy beside the original
            writeFile(home / "archived_sessions" / path.filename(), out, thread.ms, truth);
            written += out.size();
        }
    }
    if (rng.chance(8)) {
        // A fork: its own session_meta, the parent's lines replayed with new dates, its own turns.
        CodexThread fork;
        fork.id = uuid(rng);
        fork.ms = thread.ms + 60'000 + rng.below(3'600'000);
        fork.total = thread.total;
        std::string forked = codexMeta(fork.ms, fork.id, R"("forked_from_id":")" + thread.id + R"(",)") + "\n";
        for (const std::string& line : thread.lines) {
            // Every replayed line is dated at the fork.
            const size_t at = line.find("\"timestamp\":\"");
            forked += line.substr(0, at + 13) + iso(fork.ms) + line.substr(at + 13 + 24) + "\n";
        }
        codexTurns(forked, fork, rng, truth, static_cast<int64_t>(forked.size()) + bulkTarget / 4, records);
        writeFile(rolloutPath(home / "sessions", fork.ms, fork.id), forked, fork.ms, truth);
        written += forked.size();
    }
    if (records && (rng.chance(3) || everyShape)) {
        // A sub-agent in the paginated layout: its own session_meta at 0, the parent's history
        // (its session_meta and token counts, dated at the spawn) below the start ordinal,
        // then its own turns.
        CodexThread child;
        child.id = uuid(rng);
        child.ms = thread.ms + 30'000 + rng.below(600'000);
        child.total = thread.total;
        std::vector<std::string> copied;
        for (const std::string& line : thread.lines) {
            if (line.find("\"token_usage_record\"") != std::string::npos)
                continue; // usage records stay with their thread
            const size_t at = line.find("\"timestamp\":\"");
            copied.push_back(line.substr(0, at + 13) + iso(child.ms) + line.substr(at + 13 + 24));
        }
        const int64_t start = static_cast<int64_t>(copied.size()) + 1;
        std::string out =
            withOrdinal(
                codexMeta(
                    child.ms, child.id,
                    R"("forked_from_id":")" + thread.id + R"(","parent_thread_id":")" + thread.id +
                        R"(","source":{"subagent":{"thread_spawn":{"parent_thread_id":")" + thread.id +
                        R"(","depth":1}}},"thread_source":"subagent","history_mode":"paginated","subagent_history_start_ordinal":)" +
                        n(start) + ","),
                0) +
            "\n";
        for (size_t i = 0; i < copied.size(); ++i)
            out += withOrdinal(copied[i], static_cast<int64_t>(i) + 1) + "\n";
        std::string own;
        if (rng.chance(2)) // a rate-limit update before the first answer repeats the parent's count
            own += tokenCount(child.ms + 100, child.total, thread.last, rng) + "\n";
        child.ms += 1'000;
        codexTurns(own, child, rng, truth, bulkTarget / 6 + 1, records);
        int64_t ordinal = start;
        for (size_t from = 0; from < own.size();) {
            const size_t end = own.find('\n', from);
            out += withOrdinal(own.substr(from, end - from), ordinal++) + "\n";
            from = end + 1;
        }
        writeFile(rolloutPath(home / "sessions", child.ms, child.id), out, child.ms, truth);
        written += out.size();
    }
    return written;
}

// A rollout from before token counts were logged: no usage at all.
void oldCodexFile(const fs::path& home, Rng& rng, Truth& truth, int64_t ms) {
    std::string out = R"({"id":")" + uuid(rng) + R"(","timestamp":")" + iso(ms) +
                      R"(","instructions":null})"
                      "\n" +
                      R"({"record_type":"state"})"
                      "\n" +
                      R"({"type":"message","role":"user","content":[{"type":"input_text","text":"hello"}]})"
                      "\n";
    writeFile(rolloutPath(home / "sessions", ms, uuid(rng)), out, ms, truth);
}

} // namespace generated
