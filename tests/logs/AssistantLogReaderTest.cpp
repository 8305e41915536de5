#include "logs/AssistantLogReader.h"
#include "logs/LogValues.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <zstd.h>

#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <tuple>

using namespace burnboard;
using burnboard::test::TempDir;

namespace {

const QDateTime distantPast(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
const QDateTime fileTime = QDateTime::fromString(QStringLiteral("2025-05-05T05:05:05Z"), Qt::ISODate);

qint64 ms(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// One Claude Code assistant line. `rid` empty leaves requestId out.
std::string claudeLine(const std::string& mid, const std::string& rid, const std::string& when, int in, int out,
                       int create = 0, int read = 0, const std::string& type = "assistant") {
    std::string line = R"({"parentUuid":"p","isSidechain":false,"type":")" + type + R"(","message":{"id":")" + mid +
                       R"(","role":"assistant","content":[{"type":"text","text":"hi"}],"usage":{"input_tokens":)" +
                       std::to_string(in) + R"(,"cache_creation_input_tokens":)" + std::to_string(create) +
                       R"(,"cache_read_input_tokens":)" + std::to_string(read) + R"(,"output_tokens":)" +
                       std::to_string(out) + "}}";
    if (!rid.empty())
        line += R"(,"requestId":")" + rid + "\"";
    return line + R"(,"timestamp":")" + when + "\"}\n";
}

std::string codexUsage(int in, int out, int total) {
    return R"({"input_tokens":)" + std::to_string(in) + R"(,"cached_input_tokens":0,"output_tokens":)" +
           std::to_string(out) + R"(,"reasoning_output_tokens":0,"total_tokens":)" + std::to_string(total) + "}";
}

std::string codexCount(const std::string& when, int runningTotal, int in, int out, int lastTotal = -1) {
    return R"({"timestamp":")" + when +
           R"(","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":)" +
           codexUsage(0, 0, runningTotal) + R"(,"last_token_usage":)" +
           codexUsage(in, out, lastTotal < 0 ? in + out : lastTotal) +
           R"(,"model_context_window":272000},"rate_limits":null}})"
           "\n";
}

std::string codexMeta(const std::string& when, const std::string& id) {
    return R"({"timestamp":")" + when + R"(","type":"session_meta","payload":{"id":")" + id +
           R"(","cwd":"/p"}})"
           "\n";
}

// A Codex line of the paginated layout: its place after its date.
std::string ordinal(const std::string& line, int place) {
    const size_t at = line.find(R"(","type":")");
    return line.substr(0, at + 2) + R"("ordinal":)" + std::to_string(place) + "," + line.substr(at + 2);
}

std::string record(const std::string& when, const std::string& thread, const std::string& response, int in, int out) {
    return R"({"timestamp":")" + when + R"(","type":"token_usage_record","payload":{"thread_id":")" + thread +
           R"(","turn_id":"u1","response_id":")" + response + R"(","usage":)" + codexUsage(in, out, in + out) + "}}\n";
}

// A call Claude Code made beside the conversation, as its record keeps it: what was sent, and
// (in `came`) what came back.
std::string modelCall(const std::string& uuid, const std::string& when, const std::string& came) {
    return R"({"parentUuid":null,"isSidechain":true,"agentId":"model-calls","attachment":{"type":"model_call","source":"compact","sent":{"model":"claude-opus-4-5","max_tokens":32000})" +
           came + R"(},"type":"attachment","uuid":")" + uuid + R"(","timestamp":")" + when + "\"}\n";
}

// A Claude Code line as a side chain writes it.
std::string sidechain(std::string line) {
    line.replace(line.find(R"("isSidechain":false)"), 19, R"("isSidechain":true)");
    return line;
}

struct Event {
    qint64 tokens;
    qint64 msecs;
    bool operator==(const Event&) const = default;
};

void PrintTo(const Event& e, std::ostream* os) {
    *os << e.tokens << "@"
        << QDateTime::fromMSecsSinceEpoch(e.msecs, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

struct Case {
    const char* name;
    CodingApp app;
    std::vector<std::pair<QString, std::string>> files; // below the one root
    std::vector<Event> expected;
};

std::vector<Event> read(const Case& c) {
    TempDir root;
    for (const auto& [path, content] : c.files)
        root.write(path, QByteArray::fromStdString(content), fileTime);
    const AssistantLogReader reader(c.app, "source");
    std::vector<Event> events;
    for (const TokenUsageEvent& e : reader.events(distantPast, {root.path()})) {
        EXPECT_EQ(e.app, c.app);
        EXPECT_EQ(e.sourceDescription, "source");
        events.push_back({e.tokens, e.timestamp.toMSecsSinceEpoch()});
    }
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.msecs < b.msecs; });
    return events;
}

} // namespace

TEST(AssistantLogs, ClaudeCodeShapes) {
    const std::string t1 = "2025-11-29T15:18:19.537Z", t2 = "2025-11-29T15:18:21.001Z", t3 = "2025-11-29T15:18:25.250Z";
    const Case cases[] = {
        {"dates with milliseconds and offsets are the lines' own",
         CodingApp::claudeCode,
         {{"p/s.jsonl",
           claudeLine("m1", "r1", t1, 10, 5) + claudeLine("m2", "r2", "2025-11-29T23:30:00.5+02:00", 1, 1)}},
         {{15, ms("2025-11-29T15:18:19.537Z")}, {2, ms("2025-11-29T21:30:00.500Z")}}},
        {"one response in several lines counts once, from its final line",
         CodingApp::claudeCode,
         {{"p/s.jsonl", claudeLine("m1", "r1", t1, 3, 1, 500, 12000) + claudeLine("m1", "r1", t2, 3, 2, 500, 12000) +
                            claudeLine("m1", "r1", t3, 3, 57, 500, 12000)}},
         {{3 + 57 + 500 + 12000, ms("2025-11-29T15:18:25.250Z")}}},
        {"equal lines of one response are dated by the first",
         CodingApp::claudeCode,
         {{"p/s.jsonl", claudeLine("m1", "r1", t1, 3, 40) + claudeLine("m1", "r1", t2, 3, 40)}},
         {{43, ms("2025-11-29T15:18:19.537Z")}}},
        {"without a request id the message id alone names the response",
         CodingApp::claudeCode,
         {{"p/s.jsonl", claudeLine("msg_bdrk_1", "", t1, 3, 1) + claudeLine("msg_bdrk_1", "", t2, 3, 9) +
                            claudeLine("msg_bdrk_2", "", t3, 1, 1)}},
         {{12, ms("2025-11-29T15:18:21.001Z")}, {2, ms("2025-11-29T15:18:25.250Z")}}},
        {"a sub-agent's own file counts, its progress copies and the tool result do not",
         CodingApp::claudeCode,
         {{"p/s.jsonl",
           claudeLine("m1", "r1", t1, 1, 10) +
               R"({"type":"progress","data":{"type":"agent_progress","agentId":"a1","message":{"type":"assistant","message":{"id":"m9","usage":{"input_tokens":700,"output_tokens":70}},"requestId":"r9","timestamp":")" +
               t2 + R"("}},"timestamp":")" + t2 + "\"}\n" +
               R"({"type":"user","toolUseResult":{"status":"completed","totalTokens":770,"usage":{"input_tokens":700,"output_tokens":70,"iterations":[{"input_tokens":700,"output_tokens":70}]}},"timestamp":")" +
               t3 + "\"}\n"},
          {"p/s/subagents/agent-a1.jsonl", claudeLine("m9", "r9", t2, 700, 70)},
          {"p/agent-a2.jsonl", claudeLine("m8", "r8", t3, 5, 5)}},
         {{11, ms("2025-11-29T15:18:19.537Z")},
          {770, ms("2025-11-29T15:18:21.001Z")},
          {10, ms("2025-11-29T15:18:25.250Z")}}},
        {"usage iterations repeat the request and never add",
         CodingApp::claudeCode,
         {{"p/s.jsonl",
           R"({"type":"assistant","message":{"id":"m1","usage":{"input_tokens":10,"output_tokens":5,"iterations":[{"input_tokens":10,"output_tokens":5}]}},"requestId":"r1","timestamp":")" +
               t1 + "\"}\n"}},
         {{15, ms("2025-11-29T15:18:19.537Z")}}},
        {"a resumed session's copied history counts once across files",
         CodingApp::claudeCode,
         {{"p/a.jsonl", claudeLine("m1", "r1", t1, 3, 1) + claudeLine("m1", "r1", t2, 3, 30)},
          {"p/b.jsonl",
           claudeLine("m1", "r1", t1, 3, 1) + claudeLine("m1", "r1", t2, 3, 30) + claudeLine("m2", "r2", t3, 4, 4)}},
         {{33, ms("2025-11-29T15:18:21.001Z")}, {8, ms("2025-11-29T15:18:25.250Z")}}},
        {"error placeholders with zero usage and unparsable lines add nothing",
         CodingApp::claudeCode,
         {{"p/s.jsonl", claudeLine("e1", "", t1, 0, 0) + "{\"type\":\"assistant\",\"message\":{\"usage\":\n" +
                            claudeLine("m1", "r1", t2, 2, 2)}},
         {{4, ms("2025-11-29T15:18:21.001Z")}}},
        {"an advisor's pass is added to the executor's usage; the executor's own passes are not",
         CodingApp::claudeCode,
         {{"p/s.jsonl",
           R"({"type":"assistant","advisorModel":"claude-opus-4-7","message":{"id":"m1","model":"claude-sonnet-4-6","usage":{"input_tokens":2,"output_tokens":40,"cache_read_input_tokens":1000,"cache_creation_input_tokens":10,"iterations":[{"type":"message","input_tokens":1,"output_tokens":10,"cache_read_input_tokens":500,"cache_creation_input_tokens":10},{"type":"advisor_message","model":"claude-opus-4-7","input_tokens":7000,"output_tokens":300,"cache_read_input_tokens":0,"cache_creation_input_tokens":0},{"type":"message","input_tokens":1,"output_tokens":30,"cache_read_input_tokens":500,"cache_creation_input_tokens":0}]}},"requestId":"r1","timestamp":")" +
               t1 + "\"}\n"}},
         {{2 + 40 + 1000 + 10 + 7300, ms("2025-11-29T15:18:19.537Z")}}},
        {"a side question replays the session under new request ids: only its answer is new",
         CodingApp::claudeCode,
         {{"p/s.jsonl", claudeLine("m1", "r1", t1, 3, 30, 0, 900) + claudeLine("m2", "r2", t2, 4, 4)},
          {"p/s/subagents/agent-aside_question-c5e5c961a7749e08.jsonl",
           sidechain(claudeLine("m1", "r7", t3, 3, 30, 0, 900)) + sidechain(claudeLine("m2", "r8", t3, 4, 4)) +
               sidechain(claudeLine("m3", "r9", t3, 12, 210, 900, 1000))}},
         {{933, ms("2025-11-29T15:18:19.537Z")},
          {8, ms("2025-11-29T15:18:21.001Z")},
          {12 + 210 + 900 + 1000, ms("2025-11-29T15:18:25.250Z")}}},
        {"saved tool output and other files beside the transcripts are not read",
         CodingApp::claudeCode,
         {{"p/s.jsonl", claudeLine("m1", "r1", t1, 1, 1)},
          {"p/s/tool-results/toolu_01A.txt", R"({"id":"resp_1","usage":{"input_tokens":873000,"output_tokens":1200}})"
                                             "\n" +
                                                 codexCount(t2, 90900, 30000, 300)},
          {"p/s/tool-results/toolu_01B.jsonl", claudeLine("m5", "r5", t2, 500, 500)},
          {"p/s/subagents/agent-a1.meta.json",
           R"({"agentType":"Explore","usage":{"input_tokens":50,"output_tokens":5}})"},
          {"p/notes.txt", R"({"timestamp":"2025-11-29T15:18:21Z","usage":{"input_tokens":100,"output_tokens":50}})"}},
         {{2, ms("2025-11-29T15:18:19.537Z")}}},
        {"half a surrogate pair in a response's text does not cost its usage",
         CodingApp::claudeCode,
         {{"p/s.jsonl",
           R"({"type":"assistant","message":{"id":"m1","content":[{"type":"text","text":"cut \ud83d here, \udc00 there, kept \ud83d\ude00 and \\ud83d"}],"usage":{"input_tokens":8000,"output_tokens":320}},"requestId":"r1","timestamp":")" +
               t1 + "\"}\n"}},
         {{8320, ms("2025-11-29T15:18:19.537Z")}}},
        {"a compaction's calls, recorded beside the conversation, count once each",
         CodingApp::claudeCode,
         {{"p/s.jsonl", claudeLine("m1", "r1", t1, 1, 1)},
          {"p/s/subagents/model-calls/calls.jsonl.record",
           modelCall("c0", t2, "") +
               R"({"type":"user","agentId":"model-calls","isSidechain":true,"message":{"role":"user","content":"summarise"},"uuid":"c1","timestamp":")" +
               t2 + "\"}\n" +
               modelCall(
                   "c2",
                   t2,
                   R"(,"came":{"requestId":null,"isAborted":false,"stop_reason":"end_turn","usage":{"input_tokens":2121,"cache_creation_input_tokens":133,"cache_read_input_tokens":577,"output_tokens":7407}})") +
               modelCall(
                   "c3",
                   t3, R"(,"came":{"requestId":null,"isAborted":false,"usage":{"input_tokens":2,"output_tokens":0}})") +
               modelCall(
                   "c3",
                   t3,
                   R"(,"came":{"requestId":null,"isAborted":false,"usage":{"input_tokens":2,"output_tokens":0}})")}},
         {{2, ms("2025-11-29T15:18:19.537Z")},
          {2121 + 133 + 577 + 7407, ms("2025-11-29T15:18:21.001Z")},
          {2, ms("2025-11-29T15:18:25.250Z")}}},
        {"a file without assistant lines is read by the generic parser",
         CodingApp::claudeCode,
         {{"p/other.jsonl", R"({"timestamp":"2025-01-02T03:04:05Z","usage":{"input_tokens":100,"output_tokens":50}})"
                            "\n"},
          {"p/s.jsonl", claudeLine("m1", "r1", t1, 1, 1)}},
         {{150, ms("2025-01-02T03:04:05Z")}, {2, ms("2025-11-29T15:18:19.537Z")}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c), c.expected) << c.name;
}

TEST(AssistantLogs, CodexShapes) {
    const std::string t0 = "2025-11-29T10:00:00.000Z", t1 = "2025-11-29T10:00:09.000Z", t2 = "2025-11-29T10:01:00.000Z",
                      t3 = "2025-11-29T10:02:00.000Z", t4 = "2025-11-29T12:00:00.000Z";
    const std::string session = codexMeta(t0, "S1") + R"({"timestamp":")" + t0 +
                                R"(","type":"event_msg","payload":{"type":"token_count","info":null,"rate_limits":{}}})"
                                "\n" +
                                codexCount(t1, 9400, 9000, 400) + codexCount(t1, 9400, 9000, 400) +
                                codexCount(t2, 10000, 500, 100);
    const std::vector<Event> sessionEvents{{9400, ms("2025-11-29T10:00:09Z")}, {600, ms("2025-11-29T10:01:00Z")}};
    // Its parent's session_meta and token counts copied at ordinals 1 to 3, dated at the spawn;
    // then a rate-limit update repeating the parent's count, and one turn of its own.
    const std::string paginatedChild =
        ordinal(
            R"({"timestamp":")" + t4 +
                R"(","type":"session_meta","payload":{"id":"C1","forked_from_id":"S1","parent_thread_id":"S1","source":{"subagent":{"thread_spawn":{"parent_thread_id":"S1","depth":1}}},"thread_source":"subagent","history_mode":"paginated","subagent_history_start_ordinal":4}})"
                "\n",
            0) +
        ordinal(codexMeta(t4, "S1"), 1) + ordinal(codexCount(t4, 9400, 9000, 400), 2) +
        ordinal(codexCount(t4, 10000, 500, 100), 3) + ordinal(codexCount(t4, 10000, 500, 100), 4) +
        ordinal(codexCount(t4, 10250, 200, 50), 5);
    const Case cases[] = {
        {"each turn once: repeats and a null info add nothing",
         CodingApp::codex,
         {{"s/r.jsonl", session}},
         sessionEvents},
        {"a compaction estimate and a context-window filler are not usage",
         CodingApp::codex,
         {{"s/r.jsonl", session + codexCount(t3, 10000, 0, 0, 50000) + codexCount(t3, 272000, 0, 0, 300) +
                            codexCount(t4, 272700, 600, 100)}},
         {{9400, ms("2025-11-29T10:00:09Z")}, {600, ms("2025-11-29T10:01:00Z")}, {700, ms("2025-11-29T12:00:00Z")}}},
        {"a usage record and its response's token count count once; a compaction's record alone counts",
         CodingApp::codex,
         {{"s/r.jsonl", session + record(t3, "S1", "resp_x", 600, 100) + codexCount(t3, 10700, 600, 100) +
                            record(t4, "S1", "resp_compact", 30000, 500) + codexCount(t4, 10700, 0, 0, 40000)}},
         {{9400, ms("2025-11-29T10:00:09Z")},
          {600, ms("2025-11-29T10:01:00Z")},
          {700, ms("2025-11-29T10:02:00Z")},
          {30500, ms("2025-11-29T12:00:00Z")}}},
        {"cache writes are a part of the input",
         CodingApp::codex,
         {{"s/r.jsonl",
           codexMeta(t0, "S1") + R"({"timestamp":")" + t1 +
               R"(","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":1000,"cached_input_tokens":600,"cache_write_input_tokens":300,"output_tokens":50,"reasoning_output_tokens":20,"total_tokens":1050},"last_token_usage":{"input_tokens":1000,"cached_input_tokens":600,"cache_write_input_tokens":300,"output_tokens":50,"reasoning_output_tokens":20,"total_tokens":1050},"model_context_window":272000},"rate_limits":null}})"
               "\n"}},
         {{1050, ms("2025-11-29T10:00:09Z")}}},
        {"a sub-agent's history below its start ordinal is its parent's, with or without the parent",
         CodingApp::codex,
         {{"s/parent.jsonl", session}, {"s/child.jsonl", paginatedChild}},
         {{9400, ms("2025-11-29T10:00:09Z")}, {600, ms("2025-11-29T10:01:00Z")}, {250, ms("2025-11-29T12:00:00Z")}}},
        {"a sub-agent whose parent's rollout is gone counts only its own turns",
         CodingApp::codex,
         {{"s/child.jsonl", paginatedChild}},
         {{250, ms("2025-11-29T12:00:00Z")}}},
        {"usage records beside the counts are not counted again",
         CodingApp::codex,
         {{"s/r.jsonl", session + R"({"timestamp":")" + t3 +
                            R"(","type":"token_usage_record","payload":{"response_id":"x","usage":)" +
                            codexUsage(600, 100, 700) + R"(,"thread_token_usage":)" + codexUsage(10600, 100, 10700) +
                            "}}\n"}},
         sessionEvents},
        {"an archived copy of a session counts once",
         CodingApp::codex,
         {{"sessions/2025/11/29/r.jsonl", session}, {"archived_sessions/r.jsonl", session}},
         sessionEvents},
        {"a fork replays its parent with new dates; only its own turn is new",
         CodingApp::codex,
         {{"s/parent.jsonl", session},
          {"s/fork.jsonl", codexMeta(t4, "F1") + codexMeta(t4, "S1") + codexCount(t4, 9400, 9000, 400) +
                               codexCount(t4, 10000, 500, 100) + codexCount(t4, 10250, 200, 50)}},
         {{9400, ms("2025-11-29T10:00:09Z")}, {600, ms("2025-11-29T10:01:00Z")}, {250, ms("2025-11-29T12:00:00Z")}}},
        {"a total that fell with a new last response is a new turn",
         CodingApp::codex,
         {{"s/r.jsonl", session + codexCount(t3, 3000, 2000, 100)}},
         {{9400, ms("2025-11-29T10:00:09Z")}, {600, ms("2025-11-29T10:01:00Z")}, {2100, ms("2025-11-29T10:02:00Z")}}},
        {"a file without token_count lines is read by the generic parser, running totals skipped",
         CodingApp::codex,
         {{"s/old.jsonl",
           R"({"timestamp":"2025-01-02T03:04:05Z","info":{"total_token_usage":{"total_tokens":900},"last_token_usage":{"total_tokens":40}}})"
           "\n"}},
         {{40, ms("2025-01-02T03:04:05Z")}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c), c.expected) << c.name;
}

TEST(AssistantLogs, OnlyTheMonthsResponsesAndAFileReachedTwiceCountsOnce) {
    TempDir root;
    root.write("p/s.jsonl", QByteArray::fromStdString(claudeLine("m1", "r1", "2025-10-31T23:59:59.999Z", 1, 1) +
                                                      claudeLine("m2", "r2", "2025-11-01T00:00:00.000Z", 2, 2)));
    const AssistantLogReader reader(CodingApp::claudeCode, "source");
    const QDateTime november(QDate(2025, 11, 1), QTime(0, 0), Qt::UTC);
    const auto events = reader.events(
        november, {root.path(), root.filePath("p"), root.filePath("p/s.jsonl"), root.filePath("missing")});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].tokens, 4);
}

// A response's largest line may lie before the month while a placeholder line lies after:
// the response belongs to its largest line's date.
TEST(AssistantLogs, TheLargestLineDecidesTheMonth) {
    TempDir root;
    root.write("p/s.jsonl", QByteArray::fromStdString(claudeLine("m1", "r1", "2025-10-31T23:59:59.000Z", 3, 90) +
                                                      claudeLine("m1", "r1", "2025-11-01T00:00:01.000Z", 3, 1)));
    const AssistantLogReader reader(CodingApp::claudeCode, "source");
    EXPECT_TRUE(reader.events(QDateTime(QDate(2025, 11, 1), QTime(0, 0), Qt::UTC), {root.path()}).empty());
}

TEST(AssistantLogs, IsoDatesWithFractionsAndOffsets) {
    const struct {
        const char* text;
        std::optional<std::int64_t> msecs;
    } cases[] = {
        {"2025-11-29T15:18:19.537Z", ms("2025-11-29T15:18:19.537Z")},
        {"2025-11-29T15:18:19Z", ms("2025-11-29T15:18:19Z")},
        {"2025-11-29T15:18:19.5Z", ms("2025-11-29T15:18:19.500Z")},
        {"2025-11-29T15:18:19.123456789Z", ms("2025-11-29T15:18:19.123Z")},
        {"2025-11-29T15:18:19.537-05:30", ms("2025-11-29T20:48:19.537Z")},
        {"2025-11-29T15:18:19.Z", std::nullopt},
        {"2025-11-29 15:18:19Z", std::nullopt},
        {"2025-02-30T00:00:00Z", std::nullopt},
        {"0000-01-01T00:00:00Z", std::nullopt},
        {"2025-11-29T15:18:19.537", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logvalues::isoDateTime(c.text), c.msecs) << c.text;
}

namespace {

std::string compressed(const std::string& text) {
    std::string packed(ZSTD_compressBound(text.size()), '\0');
    packed.resize(ZSTD_compress(packed.data(), packed.size(), text.data(), text.size(), 3));
    return packed;
}

std::vector<Event> readRoot(const TempDir& root) {
    const AssistantLogReader reader(CodingApp::codex, "source");
    std::vector<Event> events;
    for (const TokenUsageEvent& e : reader.events(distantPast, {root.path()}))
        events.push_back({e.tokens, e.timestamp.toMSecsSinceEpoch()});
    std::sort(events.begin(), events.end(),
              [](const Event& a, const Event& b) { return std::tie(a.msecs, a.tokens) < std::tie(b.msecs, b.tokens); });
    return events;
}

} // namespace

// Codex compresses a rollout idle for a week to name.jsonl.zst and removes the plain file; it
// decompresses it again before appending, and for a moment both are there.
TEST(AssistantLogs, ACompressedRolloutReadsAsItsPlainFormAndCountsOnce) {
    std::string text = codexMeta("2025-11-20T10:00:00.000Z", "Z1");
    int total = 0;
    for (int i = 0; i < 12'000; ++i) { // larger than one piece once decompressed
        const int in = 100 + i % 97, out = 1 + i % 13;
        total += in + out;
        text += codexCount(QDateTime::fromMSecsSinceEpoch(ms("2025-11-20T10:00:00Z") + i * 1000LL, Qt::UTC)
                               .toString(Qt::ISODateWithMs)
                               .toStdString(),
                           total, in, out);
    }
    const size_t half = text.find('\n', text.size() / 2) + 1; // two frames one after the other
    const std::string packed = compressed(text.substr(0, half)) + compressed(text.substr(half));

    TempDir plainRoot, packedRoot, bothRoot, damagedRoot;
    plainRoot.write("sessions/r.jsonl", QByteArray::fromStdString(text));
    packedRoot.write("archived_sessions/r.jsonl.zst", QByteArray::fromStdString(packed));
    bothRoot.write("sessions/r.jsonl", QByteArray::fromStdString(text));
    bothRoot.write("sessions/r.jsonl.zst", QByteArray::fromStdString(packed));
    damagedRoot.write("sessions/r.jsonl.zst", QByteArray::fromStdString(packed.substr(0, packed.size() / 3)));
    damagedRoot.write("sessions/other.jsonl",
                      QByteArray::fromStdString(codexMeta("2025-11-21T10:00:00.000Z", "Z2") +
                                                codexCount("2025-11-21T10:00:01.000Z", 70, 50, 20)));

    const std::vector<Event> plain = readRoot(plainRoot);
    ASSERT_EQ(plain.size(), 12'000u);
    EXPECT_EQ(readRoot(packedRoot), plain);
    EXPECT_EQ(readRoot(bothRoot), plain);
    EXPECT_EQ(readRoot(damagedRoot), (std::vector<Event>{{70, ms("2025-11-21T10:00:01Z")}}))
        << "a damaged file adds nothing, and costs the others nothing";
}

namespace {

std::vector<Event> sorted(const std::vector<TokenUsageEvent>& events) {
    std::vector<Event> out;
    for (const TokenUsageEvent& e : events)
        out.push_back({e.tokens, e.timestamp.toMSecsSinceEpoch()});
    std::sort(out.begin(), out.end(),
              [](const Event& a, const Event& b) { return std::tie(a.msecs, a.tokens) < std::tie(b.msecs, b.tokens); });
    return out;
}

std::set<QUuid> ids(const std::vector<TokenUsageEvent>& events) {
    std::set<QUuid> out;
    for (const TokenUsageEvent& e : events)
        out.insert(e.id);
    return out;
}

// Lines in the assistant's format: new responses, later lines of earlier ones, repeats.
struct LineMaker {
    CodingApp app;
    QRandomGenerator& random;
    int next = 0;
    int total = 0;
    std::string line() {
        const std::string when = "2025-11-" + std::to_string(10 + random.bounded(10)) + "T10:00:0" +
                                 std::to_string(random.bounded(10)) + "." + std::to_string(100 + random.bounded(900)) +
                                 "Z";
        if (app == CodingApp::claudeCode) {
            // Sometimes a later, larger line of an earlier response.
            const int id = next > 0 && random.bounded(3) == 0 ? int(random.bounded(next)) : next++;
            return claudeLine(QStringLiteral("m%1").arg(id).toStdString(), "r", when, 5, 1 + int(random.bounded(200)));
        }
        if (random.bounded(6) == 0)
            return codexMeta(when, QStringLiteral("T%1").arg(random.bounded(3)).toStdString());
        const int in = 1 + int(random.bounded(300)), out = int(random.bounded(50));
        if (random.bounded(4) > 0)
            total += in + out; // otherwise a repeat of the running total
        return codexCount(when, total, in, out);
    }
    std::string lines(int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += line();
        return text;
    }
};

} // namespace

// Reading only what changed must give exactly what a full read gives, whatever happens to
// the files: appends (also of a half-written line), rewrites (also in place past the first
// 4 KiB: a last line edited or withdrawn, then more written), truncations, renames, deletions.
// A change within a file is also read as the watcher reports it (only that file looked at);
// a response keeps its id from one read to the next.
TEST(AssistantLogs, IncrementalReadsEqualFullReads) {
    for (CodingApp app : {CodingApp::claudeCode, CodingApp::codex}) {
        for (quint32 seed = 1; seed <= 4; ++seed) {
            QRandomGenerator random(seed);
            LineMaker make{app, random};
            TempDir root;
            const AssistantLogReader reader(app, "source");
            LogReadCache cache;
            std::vector<QString> files;
            QString half; // a file whose last line is half written
            const QDateTime november(QDate(2025, 11, 12), QTime(0, 0), Qt::UTC);
            for (int step = 0; step < 60; ++step) {
                const int op = files.empty() ? 1 : int(random.bounded(9));
                const QString file = files.empty() ? QString() : files[random.bounded(int(files.size()))];
                // What a watcher would report: the file itself, unless the folder changed.
                std::optional<QStringList> changed = QStringList{root.filePath(file)};
                auto append = [&](const QString& path, const std::string& text) {
                    QFile f(root.filePath(path));
                    ASSERT_TRUE(f.open(QIODevice::Append));
                    f.write(text.data(), qint64(text.size()));
                };
                auto content = [&](const QString& path) {
                    QFile f(root.filePath(path));
                    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
                    return f.readAll();
                };
                switch (op) {
                case 0: // grows
                    append(file, make.lines(1 + int(random.bounded(4))));
                    break;
                case 1: { // a new session
                    const QString path = QStringLiteral("p%1/s%2.jsonl").arg(random.bounded(3)).arg(step);
                    root.write(path, QByteArray::fromStdString(make.lines(1 + int(random.bounded(5)))));
                    files.push_back(path);
                    // Sometimes reported as a changed file: one not listed before means a full read.
                    changed = random.bounded(2) ? std::optional<QStringList>() : QStringList{root.filePath(path)};
                    break;
                }
                case 2: // rewritten whole, longer than before
                    root.write(file, QByteArray::fromStdString(make.lines(2 + int(content(file).count('\n')))));
                    break;
                case 3: { // cut back to an earlier line
                    const QByteArray bytes = content(file);
                    const qsizetype cut = bytes.lastIndexOf('\n', bytes.size() - 2);
                    root.write(file, bytes.left(cut < 0 ? 0 : cut + 1));
                    break;
                }
                case 4: { // renamed or moved
                    const QString to = QStringLiteral("p%1/r%2.jsonl").arg(random.bounded(3)).arg(step);
                    QDir().mkpath(QFileInfo(root.filePath(to)).path());
                    ASSERT_TRUE(QFile::rename(root.filePath(file), root.filePath(to)));
                    std::replace(files.begin(), files.end(), file, to);
                    if (half == file)
                        half = to;
                    changed.reset();
                    break;
                }
                case 5: // deleted
                    QFile::remove(root.filePath(file));
                    files.erase(std::find(files.begin(), files.end(), file));
                    if (half == file)
                        half.clear();
                    changed.reset();
                    break;
                case 7: { // its last line edited in place (past the first 4 KiB once long), then grown
                    QByteArray bytes = content(file);
                    const qsizetype end = bytes.lastIndexOf('\n');
                    const qsizetype from = end > 0 ? bytes.lastIndexOf('\n', end - 1) + 1 : 0;
                    if (end > from)
                        bytes.replace(from, end - from + 1, QByteArray::fromStdString(make.line()));
                    bytes += QByteArray::fromStdString(make.lines(bytes.size() > 4500 ? 2 : 20));
                    root.write(file, bytes);
                    break;
                }
                case 8: { // its last line withdrawn, and a longer one written in its place
                    const QByteArray bytes = content(file);
                    const qsizetype cut = bytes.lastIndexOf('\n', bytes.size() - 2);
                    root.write(file, bytes.left(cut < 0 ? 0 : cut + 1) + QByteArray::fromStdString(make.lines(2)));
                    break;
                }
                case 6: // half a line now, the rest later
                    if (half.isEmpty()) {
                        const std::string line = make.line();
                        append(file, line.substr(0, line.size() / 2));
                        half = file;
                        root.write(".rest", QByteArray::fromStdString(line.substr(line.size() / 2)));
                    } else {
                        changed = QStringList{root.filePath(half)};
                        append(half, content(".rest").toStdString());
                        half.clear();
                    }
                    break;
                }
                const QStringList roots = {root.filePath("p0"), root.filePath("p1"), root.filePath("p2")};
                const std::vector<TokenUsageEvent> incremental =
                    reader.events(november, roots, &cache, changed ? &*changed : nullptr);
                const std::vector<TokenUsageEvent> full = reader.events(november, roots);
                ASSERT_EQ(sorted(incremental), sorted(full))
                    << rawValue(app).toStdString() << " seed " << seed << " step " << step << " op " << op;
                ASSERT_EQ(ids(incremental), ids(full))
                    << rawValue(app).toStdString() << " seed " << seed << " step " << step << " op " << op
                    << " changed " << (changed ? changed->join(",").toStdString() : "-");
                ASSERT_EQ(ids(full).size(), full.size()) << "each response its own id";
            }
        }
    }
}

namespace {

std::string geminiHeader(const std::string& session) {
    return R"({"sessionId":")" + session +
           R"(","projectHash":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08","startTime":"2026-05-01T10:00:00.000Z","lastUpdated":"2026-05-01T10:00:00.000Z","kind":"main"})"
           "\n";
}

// A Gemini CLI answer; `tokens` empty leaves them out (the answer is still streaming).
std::string geminiMessage(const std::string& id, const std::string& when, const std::string& tokens) {
    std::string line =
        R"({"id":")" + id + R"(","timestamp":")" + when +
        R"(","type":"gemini","content":"Here is the fix: tokens are counted once.","thoughts":[],"model":"gemini-2.5-pro")";
    if (!tokens.empty())
        line += R"(,"tokens":)" + tokens;
    return line + "}\n";
}

std::string geminiTokens(int input, int output, int cached, int thoughts, int tool, int total) {
    return R"({"input":)" + std::to_string(input) + R"(,"output":)" + std::to_string(output) + R"(,"cached":)" +
           std::to_string(cached) + R"(,"thoughts":)" + std::to_string(thoughts) + R"(,"tool":)" +
           std::to_string(tool) + R"(,"total":)" + std::to_string(total) + "}";
}

std::string geminiUser(const std::string& id, const std::string& when) {
    return R"({"id":")" + id + R"(","timestamp":")" + when +
           R"(","type":"user","content":[{"text":"what do tokens: {input: 5} mean?"}]})"
           "\n";
}

std::string unline(std::string line) {
    line.pop_back();
    return line;
}

// The older form: the whole session as one pretty-printed object.
std::string geminiJsonSession(const std::string& session, const std::vector<std::string>& messages) {
    std::string out = "{\n  \"sessionId\": \"" + session +
                      "\",\n  \"projectHash\": \"9f86d0\",\n  \"startTime\": \"2026-05-01T10:00:00.000Z\",\n"
                      "  \"messages\": [\n";
    for (size_t i = 0; i < messages.size(); ++i)
        out += "    " + unline(messages[i]) + (i + 1 < messages.size() ? ",\n" : "\n");
    return out + "  ]\n}";
}

} // namespace

// Input includes the cached part; thoughts and the tool-use prompt come on top of input and
// output. A message is appended again whenever it changes, checkpoints repeat whole lists,
// and sessions are copied between project folders and from the older form to the newer.
TEST(AssistantLogs, GeminiCliShapes) {
    const std::string t1 = "2026-05-01T10:00:09.000Z", t2 = "2026-05-01T10:01:30.250Z", t3 = "2026-05-01T10:02:00.000Z";
    const std::string a = "6a0e1f2b-0000-4000-8000-000000000001", b = "6a0e1f2b-0000-4000-8000-000000000002";
    const std::string aTokens = geminiTokens(1200, 40, 800, 55, 0, 1295);
    const std::string bTokens = geminiTokens(3000, 120, 2900, 0, 30, 3150);
    const Case cases[] = {
        {"an answer counts input, output, thoughts and tool prompt once; cached is inside input",
         CodingApp::geminiCli,
         {{"proj/chats/session-2026-05-01T10-00-0c1d2e3f.jsonl",
           geminiHeader("s1") + geminiUser("u1", t1) + geminiMessage(a, t1, aTokens)}},
         {{1295, ms("2026-05-01T10:00:09.000Z")}}},
        {"a message written again as it streams, then with tokens, then after a tool call, counts once",
         CodingApp::geminiCli,
         {{"proj/chats/s.jsonl", geminiHeader("s1") + geminiMessage(a, t1, "") + geminiMessage(a, t1, aTokens) +
                                     R"({"$set":{"lastUpdated":"2026-05-01T10:00:09.100Z"}})"
                                     "\n" +
                                     geminiMessage(a, t1, aTokens) + geminiMessage(b, t2, bTokens)}},
         {{1295, ms("2026-05-01T10:00:09.000Z")}, {3150, ms("2026-05-01T10:01:30.250Z")}}},
        {"a checkpoint lists the messages again; a rewound answer was still spent",
         CodingApp::geminiCli,
         {{"proj/chats/s.jsonl", geminiHeader("s1") + geminiMessage(a, t1, aTokens) + geminiMessage(b, t2, bTokens) +
                                     R"({"$set":{"messages":[)" + unline(geminiUser("u1", t1)) + "," +
                                     unline(geminiMessage(a, t1, aTokens)) + "]}}\n" + R"({"$rewindTo":")" + b +
                                     "\"}\n"}},
         {{1295, ms("2026-05-01T10:00:09.000Z")}, {3150, ms("2026-05-01T10:01:30.250Z")}}},
        {"a session copied to the project's new folder, and resumed from the older form, counts once",
         CodingApp::geminiCli,
         {{"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08/chats/session-1.json",
           geminiJsonSession("s1", {geminiUser("u1", t1), geminiMessage(a, t1, aTokens)})},
          {"my-project/chats/session-1.json",
           geminiJsonSession("s1", {geminiUser("u1", t1), geminiMessage(a, t1, aTokens)})},
          {"my-project/chats/session-2.jsonl",
           geminiHeader("s1") + geminiMessage(a, t1, aTokens) + geminiMessage(b, t3, bTokens)}},
         {{1295, ms("2026-05-01T10:00:09.000Z")}, {3150, ms("2026-05-01T10:02:00.000Z")}}},
        {"a sub-agent's session one folder down counts; a total beyond the parts wins",
         CodingApp::geminiCli,
         {{"proj/chats/s1/child.jsonl",
           geminiHeader("child") + geminiMessage(a, t1, geminiTokens(100, 10, 0, 0, 0, 125))}},
         {{125, ms("2026-05-01T10:00:09.000Z")}}},
        {"the prompt history, saved tool output and checkpoints beside the chats never count",
         CodingApp::geminiCli,
         {{"proj/logs.json", R"([{"sessionId":"s1","messageId":0,"type":"user","message":"input_tokens: 500"}])"},
          {"proj/tool-outputs/out.json", R"({"usage":{"input_tokens":900,"output_tokens":9}})"},
          {"proj/checkpoint-x.json", geminiJsonSession("s1", {geminiMessage(a, t1, aTokens)})}},
         {}},
        {"a line cut off mid-write waits; an unreadable copy is left alone",
         CodingApp::geminiCli,
         {{"proj/chats/s.jsonl",
           geminiHeader("s1") + geminiMessage(a, t1, aTokens) + geminiMessage(b, t2, bTokens).substr(0, 60)},
          {"proj/chats/s.jsonl.unreadable-1767225600000", geminiHeader("s1") + geminiMessage(b, t2, bTokens)}},
         {{1295, ms("2026-05-01T10:00:09.000Z")}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c), c.expected) << c.name;
}

// The older form is written whole on every change: a grown file is read again from the start.
TEST(AssistantLogs, AGeminiSessionRewrittenWholeIsReadWhole) {
    TempDir root;
    const std::string t1 = "2026-05-01T10:00:09.000Z", t2 = "2026-05-01T10:01:30.250Z";
    const QString path = "p/chats/session-1.json";
    root.write(path, QByteArray::fromStdString(geminiJsonSession("s1", {geminiMessage("a", t1, "")})), fileTime);
    LogReadCache cache;
    const AssistantLogReader reader(CodingApp::geminiCli, "source");
    EXPECT_TRUE(reader.events(distantPast, {root.path()}, &cache).empty());
    root.write(
        path,
        QByteArray::fromStdString(geminiJsonSession("s1", {geminiMessage("a", t1, geminiTokens(10, 5, 0, 0, 0, 15)),
                                                           geminiMessage("b", t2, geminiTokens(20, 5, 0, 1, 0, 26))})),
        fileTime.addSecs(10));
    qint64 sum = 0;
    for (const TokenUsageEvent& e : reader.events(distantPast, {root.path()}, &cache))
        sum += e.tokens;
    EXPECT_EQ(sum, 15 + 26);
}

namespace {

std::string copilotEvent(const std::string& type, const std::string& id, const std::string& when,
                         const std::string& data) {
    return R"({"type":")" + type + R"(","data":)" + data + R"(,"id":")" + id + R"(","timestamp":")" + when +
           R"(","parentId":null})"
           "\n";
}

std::string copilotRecord(const std::string& id, const std::string& when, const std::string& usageId, int input,
                          int output, int cacheRead, const std::string& call = "") {
    std::string accounting = usageId.empty() ? R"({"sourceSessionId":"s0","sequence":7})"
                                             : R"({"sourceSessionId":"s0","sequence":1,"usageId":")" + usageId + "\"}";
    return copilotEvent("session.usage_record", id, when,
                        R"({"usage":{"model":"claude-sonnet-4.6","inputTokens":)" + std::to_string(input) +
                            R"(,"outputTokens":)" + std::to_string(output) + R"(,"cacheReadTokens":)" +
                            std::to_string(cacheRead) + R"(,"cacheWriteTokens":100,"reasoningTokens":40,)" +
                            (call.empty() ? std::string() : R"("apiCallId":")" + call + R"(",)") + R"("accounting":)" +
                            accounting + "}}");
}

std::string copilotExit(const std::string& id, const std::string& when, long long start, int gptIn, int gptOut) {
    return copilotEvent("session.shutdown", id, when,
                        R"({"shutdownType":"routine","sessionStartTime":)" + std::to_string(start) +
                            R"(,"modelMetrics":{"gpt-5":{"requests":{"count":3},"usage":{"inputTokens":)" +
                            std::to_string(gptIn) + R"(,"outputTokens":)" + std::to_string(gptOut) +
                            R"(,"cacheReadTokens":900,"cacheWriteTokens":0,"reasoningTokens":20}}}})");
}

// A trace span as the trace file export writes it (one JSON object per line).
std::string copilotSpan(const std::string& operation, const std::string& spanId, long long endSeconds, int input,
                        int output, const std::string& response = "") {
    std::string attributes = R"("gen_ai.operation.name":")" + operation + R"(","gen_ai.conversation.id":"s0",)";
    if (!response.empty())
        attributes += R"("gen_ai.response.id":")" + response + R"(",)";
    attributes += R"("gen_ai.usage.input_tokens":)" + std::to_string(input) + R"(,"gen_ai.usage.output_tokens":)" +
                  std::to_string(output) + R"(,"gen_ai.usage.cache_read.input_tokens":10)";
    return R"({"type":"span","traceId":"f793","spanId":")" + spanId + R"(","parentSpanId":"ce78","name":")" +
           operation + R"( gpt-5","kind":0,"startTime":[)" + std::to_string(endSeconds - 2) +
           R"(,809000000],"endTime":[)" + std::to_string(endSeconds) + R"(,250000000],"attributes":{)" + attributes +
           R"(},"status":{"code":0},"events":[],"resource":{"attributes":{"service.name":"github-copilot","service.version":"1.0.83"}}})"
           "\n";
}

std::string copilotStart(const std::string& when) {
    return copilotEvent("session.start", "e0", when, R"({"sessionId":"s0","version":1,"producer":"copilot-agent"})");
}

} // namespace

// Input already includes the cache, and output the reasoning. A usage record is copied into
// every session that replays it; without records, each exit's sums add what they grew by.
TEST(AssistantLogs, CopilotCliShapes) {
    const std::string t1 = "2026-11-03T12:00:01.000Z", t2 = "2026-11-03T12:05:00.000Z", t3 = "2026-11-03T13:00:00.000Z";
    const Case cases[] = {
        {"a usage record counts input and output once, copies of it too",
         CodingApp::copilotCli,
         {{"s0/events.jsonl",
           copilotStart(t1) + copilotRecord("e1", t1, "u-1", 5200, 310, 4800) +
               copilotEvent("assistant.message", "e2", t1, R"({"content":"done","outputTokens":310})") +
               copilotRecord("e3", t2, "", 700, 30, 0)},
          {"s1/events.jsonl", copilotStart(t2) + copilotRecord("f1", t2, "u-1", 5200, 310, 4800)}},
         {{5510, ms("2026-11-03T12:00:01.000Z")}, {730, ms("2026-11-03T12:05:00.000Z")}}},
        {"records make the exit's sums redundant",
         CodingApp::copilotCli,
         {{"s0/events.jsonl", copilotStart(t1) + copilotRecord("e1", t1, "u-1", 5200, 310, 4800) +
                                  copilotExit("e9", t3, 1793707200000, 5200, 310)}},
         {{5510, ms("2026-11-03T12:00:01.000Z")}}},
        {"without records, a resumed session's exits count what they added; a restarted count counts whole",
         CodingApp::copilotCli,
         {{"s0/events.jsonl", copilotStart(t1) + copilotExit("e1", t1, 1793707200000, 1000, 100) +
                                  copilotExit("e2", t2, 1793707200000, 1500, 150) +
                                  copilotExit("e3", t3, 1793710800000, 400, 40)}},
         {{1100, ms("2026-11-03T12:00:01.000Z")},
          {550, ms("2026-11-03T12:05:00.000Z")},
          {440, ms("2026-11-03T13:00:00.000Z")}}},
        {"a model call's trace span counts once however often it is exported; agent and tool spans do not",
         CodingApp::copilotCli,
         {{"otel/run.jsonl", R"({"type":"metric","name":"gen_ai.client.token.usage","gen_ai.usage.input_tokens":5})"
                             "\n" +
                                 copilotSpan("invoke_agent", "a1", 1793707260, 9000, 900) +
                                 copilotSpan("chat", "c1", 1793707250, 1000, 20) +
                                 copilotSpan("chat", "c1", 1793707250, 1000, 20) +
                                 copilotSpan("execute_tool", "t1", 1793707255, 0, 0) +
                                 copilotSpan("chat", "c2", 1793707300, 500, 5, "call-2")}},
         {{1020, 1793707250250}, {505, 1793707300250}}},
        {"a call in both the session's records and the trace export counts once",
         CodingApp::copilotCli,
         {{"s0/events.jsonl", copilotStart(t1) + copilotRecord("e1", t1, "u-1", 500, 5, 0, "call-2")},
          {"otel/run.jsonl", copilotSpan("chat", "c2", 1793707300, 500, 5, "call-2")}},
         {{505, ms("2026-11-03T12:00:01.000Z")}}},
        {"output counts alone are not usage",
         CodingApp::copilotCli,
         {{"s0/events.jsonl",
           copilotStart(t1) + copilotEvent("assistant.message", "e2", t1, R"({"content":"x","outputTokens":310})") +
               copilotEvent("assistant.usage", "e3", t1, R"({"model":"gpt-5","inputTokens":10,"outputTokens":310})")}},
         {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c), c.expected) << c.name;
}

namespace {

// An Amp assistant message; `usage` holds its figures as the thread stores them.
std::string ampAnswer(int id, const std::string& usage) {
    return R"({"role":"assistant","messageId":)" + std::to_string(id) +
           R"(,"content":[{"type":"text","text":"tokens: 99"}],"state":{"type":"complete"},"usage":{)" + usage + "}}";
}

std::string ampThread(const std::string& id, const std::vector<std::string>& messages, const std::string& ledger = "") {
    std::string out = R"({"v":7,"id":")" + id + R"(","created":1767225600000,"messages":[)";
    for (size_t i = 0; i < messages.size(); ++i)
        out += (i ? "," : "") + messages[i];
    out += "]";
    if (!ledger.empty())
        out += R"(,"usageLedger":{"events":[)" + ledger + "]}";
    return out + "}";
}

std::string qwenLine(const std::string& type, const std::string& uuid, const std::string& when, const std::string& rest,
                     const std::string& session = "s1") {
    return R"({"uuid":")" + uuid + R"(","parentUuid":null,"sessionId":")" + session + R"(","timestamp":")" + when +
           R"(","type":")" + type + R"(","cwd":"/home/ana/app","version":"0.24.4")" + rest + "}\n";
}

std::string qwenAssistant(const std::string& uuid, const std::string& when, int prompt, int candidates, int total,
                          int thoughts = 0) {
    return qwenLine("assistant", uuid, when,
                    R"(,"message":{"role":"model","parts":[]},"usageMetadata":{"promptTokenCount":)" +
                        std::to_string(prompt) + R"(,"candidatesTokenCount":)" + std::to_string(candidates) +
                        R"(,"totalTokenCount":)" + std::to_string(total) + R"(,"cachedContentTokenCount":10,)" +
                        R"("thoughtsTokenCount":)" + std::to_string(thoughts) + "}");
}

std::string qwenTelemetry(const std::string& uuid, const std::string& when, int prompt, int candidates, int total,
                          const std::string& extra = "") {
    return qwenLine(
        "system", uuid, when,
        R"(,"subtype":"ui_telemetry","systemPayload":{"uiEvent":{"event.name":"qwen-code.api_response","input_token_count":)" +
            std::to_string(prompt) + R"(,"output_token_count":)" + std::to_string(candidates) +
            R"(,"cached_content_token_count":10,"thoughts_token_count":0,"total_token_count":)" +
            std::to_string(total) + extra + "}}");
}

std::string kimiUpdate(double seconds, const std::string& messageId, int other, int read, int creation, int output) {
    char when[32];
    std::snprintf(when, sizeof when, "%.3f", seconds);
    return R"({"context_usage":0.2,"token_usage":{"input_other":)" + std::to_string(other) + R"(,"output":)" +
           std::to_string(output) + R"(,"input_cache_read":)" + std::to_string(read) + R"(,"input_cache_creation":)" +
           std::to_string(creation) + R"(},"message_id":)" + (messageId.empty() ? "null" : "\"" + messageId + "\"") +
           "}\t" + when;
}

// A wire line of a status update (`update` from kimiUpdate), or of it wrapped by a sub-agent.
std::string kimiLine(const std::string& update, bool wrapped = false) {
    const size_t tab = update.find('\t');
    const std::string payload = update.substr(0, tab), when = update.substr(tab + 1);
    const std::string message =
        wrapped
            ? R"({"type":"SubagentEvent","payload":{"parent_tool_call_id":"t1","agent_id":"a1","event":{"type":"StatusUpdate","payload":)" +
                  payload + "}}}"
            : R"({"type":"StatusUpdate","payload":)" + payload + "}";
    return R"({"timestamp":)" + when + R"(,"message":)" + message + "}\n";
}

const std::string kimiHeader = R"({"type":"metadata","protocol_version":"1.10"})"
                               "\n";

} // namespace

// Input is the whole prompt whichever provider answered (Anthropic's parts, or other providers'
// uncached prompt where cache writes would be), output holds the reasoning; a thread is
// written whole and a fork copies its parent's answers.
TEST(AssistantLogs, AmpShapes) {
    const std::string anthropic = R"("model":"claude-sonnet-4-5","inputTokens":12,"outputTokens":420,)"
                                  R"("cacheCreationInputTokens":3100,"cacheReadInputTokens":40200,)"
                                  R"("totalInputTokens":43312,"timestamp":"2026-01-20T10:11:12.345Z")";
    const std::string openAi = R"("model":"gpt-5.1","inputTokens":0,"outputTokens":80,)"
                               R"("cacheCreationInputTokens":900,"cacheReadInputTokens":100,)"
                               R"("totalInputTokens":1000,"timestamp":"2026-01-20T10:12:00.000Z")";
    const Case cases[] = {
        {"each provider's answer counts its whole input and output; the ledger's figures do not",
         CodingApp::amp,
         {{"T-1.json",
           ampThread(
               "T-1",
               {R"({"role":"user","messageId":0,"content":[]})", ampAnswer(1, anthropic), ampAnswer(2, openAi),
                R"({"role":"info","messageId":3,"content":[]})"},
               R"({"id":"l1","timestamp":"2026-01-20T10:11:12.400Z","tokens":{"input":12,"output":420},"operationType":"inference"})")}},
         {{43732, ms("2026-01-20T10:11:12.345Z")}, {1080, ms("2026-01-20T10:12:00.000Z")}}},
        {"null cache fields and a missing total add up the parts; no finish time takes the thread's",
         CodingApp::amp,
         {{"T-2.json", ampThread("T-2", {ampAnswer(1, R"("inputTokens":30,"outputTokens":5,)"
                                                      R"("cacheCreationInputTokens":null,"cacheReadInputTokens":60,)"
                                                      R"("timestamp":"2026-01-20T10:00:00.000Z")"),
                                         ampAnswer(2, R"("inputTokens":7,"outputTokens":3)")})}},
         {{10, 1767225600000}, {95, ms("2026-01-20T10:00:00.000Z")}}},
        {"a fork's copy of its parent's answer counts once; a temporary file and other JSON never",
         CodingApp::amp,
         {{"T-1.json", ampThread("T-1", {ampAnswer(1, anthropic)})},
          {"T-9.json", ampThread("T-9", {ampAnswer(1, anthropic), ampAnswer(2, openAi)})},
          {"T-1.json.amptmp", ampThread("T-1", {ampAnswer(1, openAi)})}},
         {{43732, ms("2026-01-20T10:11:12.345Z")}, {1080, ms("2026-01-20T10:12:00.000Z")}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c), c.expected) << c.name;
}

// The prompt includes the cache reads; the total holds the reasoning where the output does
// not. Each call is told by its record and again by telemetry; a branch copies its source.
TEST(AssistantLogs, QwenCodeShapes) {
    const std::string t1 = "2026-09-20T08:01:02.003Z", t2 = "2026-09-20T08:02:00.000Z";
    const Case cases[] = {
        {"a call told by its record and its telemetry counts once, at the earlier time",
         CodingApp::qwenCode,
         {{"projects/-home-ana-app/chats/s1.jsonl",
           qwenLine("user", "u0", t1, R"(,"message":{"role":"user","parts":[]})") +
               qwenTelemetry("u1", t1, 52000, 900, 52900) + qwenAssistant("u2", t2, 52000, 900, 52900, 310)}},
         {{52900, ms(t1.c_str())}}},
        {"Gemini's own total holds the thoughts; a sub-agent's call is told only by telemetry",
         CodingApp::qwenCode,
         {{"projects/-home-ana-app/chats/s1.jsonl",
           qwenAssistant("u1", t1, 1000, 100, 1300, 200) + qwenTelemetry("u2", t1, 1000, 100, 1300) +
               qwenTelemetry("u3", t2, 400, 40, 440, R"(,"subagent_name":"explorer")")}},
         {{1300, ms(t1.c_str())}, {440, ms(t2.c_str())}}},
        {"a sub-agent's transcript beside the chats counts; its telemetry in the parent's does not add",
         CodingApp::qwenCode,
         {{"projects/p/chats/s1.jsonl",
           qwenAssistant("u1", t1, 1000, 100, 1100) + qwenTelemetry("u2", t2, 2066, 7222, 9288)},
          {"projects/p/subagents/s1/agent-general-purpose-call_1.jsonl",
           qwenAssistant("a1", "2026-09-20T08:03:00.000Z", 2100, 7333, 9433) +
               qwenAssistant("a2", t2, 2066, 7222, 9288)},
          {"projects/p/subagents/s1/agent-general-purpose-call_1.meta.json", R"({"usage":{"input_tokens":5}})"}},
         {{1100, ms(t1.c_str())}, {9288, ms(t2.c_str())}, {9433, ms("2026-09-20T08:03:00.000Z")}}},
        {"a call with only a total counts it",
         CodingApp::qwenCode,
         {{"projects/p/chats/s1.jsonl",
           qwenLine("assistant", "u1", t1, R"(,"usageMetadata":{"totalTokenCount":777})")}},
         {{777, ms(t1.c_str())}}},
        {"a branch's copied records and an archived session's move do not count again",
         CodingApp::qwenCode,
         {{"projects/p/chats/archive/s1.jsonl", qwenAssistant("u1", t1, 500, 50, 550)},
          {"projects/p/chats/s2.jsonl", R"({"forkedFrom":{"sessionId":"s1"},)" +
                                            qwenAssistant("u1", t1, 500, 50, 550).substr(1) +
                                            qwenAssistant("u9", t2, 800, 20, 820, 0)}},
         {{550, ms(t1.c_str())}, {820, ms(t2.c_str())}}},
        {"the first versions' sessions, and sidecars beside them that hold no usage",
         CodingApp::qwenCode,
         {{"tmp/ab12/chats/session-2025-11-04T10-00-4f0c1a2b.json",
           R"({"sessionId":"s0","projectHash":"ab12","messages":[{"id":"m1","timestamp":"2025-11-04T10:00:00.000Z","type":"qwen","tokens":{"input":21000,"output":350,"cached":18000,"thoughts":0,"tool":0,"total":21350}}]})"},
          {"projects/p/chats/s1.worktree.json", R"({"path":"/home/ana/app","tokens":1234,"input_tokens":5})"}},
         {{21350, ms("2025-11-04T10:00:00.000Z")}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c), c.expected) << c.name;
}

// Input is told without its cache reads and writes. A sub-agent's updates come wrapped in its
// parent's log and again in its own; a fork copies its source's lines.
TEST(AssistantLogs, KimiCliShapes) {
    const std::string a = kimiUpdate(1767225600.5, "chatcmpl-a", 1200, 52000, 0, 640);
    const std::string b = kimiUpdate(1767225700.25, "chatcmpl-b", 100, 3000, 400, 50);
    const Case cases[] = {
        {"a step counts its input, cache reads and writes, and output; an update without usage does not",
         CodingApp::kimiCli,
         {{"h/s1/wire.jsonl",
           kimiHeader + kimiLine(a) +
               R"({"timestamp":1767225601.0,"message":{"type":"StatusUpdate","payload":{"context_usage":0.3,"token_usage":null,"message_id":null}}})"
               "\n" +
               kimiLine(b)},
          {"h/s1/context.jsonl", R"({"role":"_usage","token_count":99999})"
                                 "\n"}},
         {{53840, 1767225600500}, {3550, 1767225700250}}},
        {"a sub-agent's step counts once: wrapped in the parent, in its own log, and in a fork's copy",
         CodingApp::kimiCli,
         {{"h/s1/wire.jsonl", kimiHeader + kimiLine(a) + kimiLine(b, true)},
          {"h/s1/subagents/a1/wire.jsonl", kimiHeader + kimiLine(b)},
          {"h/s2/wire.jsonl", kimiLine(a) + kimiLine(b, true)}},
         {{53840, 1767225600500}, {3550, 1767225700250}}},
        {"steps without an id each count",
         CodingApp::kimiCli,
         {{"h/s1/wire.jsonl",
           kimiLine(kimiUpdate(1767225600, "", 1, 2, 3, 4)) + kimiLine(kimiUpdate(1767225600, "", 1, 2, 3, 4))}},
         {{10, 1767225600000}, {10, 1767225600000}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c), c.expected) << c.name;
}

namespace {

const std::string piHeader =
    R"({"type":"session","version":3,"id":"0193f2a4-7c1e","timestamp":"2026-05-01T10:00:00.000Z","cwd":"/home/ana/app"})"
    "\n";

// An entry of a pi session with the usage of a model call; `type` "message" puts it in an answer.
std::string piEntry(const std::string& type, const std::string& id, const std::string& time, int input, int output,
                    int read, int write, const std::string& stop = "stop") {
    const std::string usage = R"({"input":)" + std::to_string(input) + R"(,"output":)" + std::to_string(output) +
                              R"(,"cacheRead":)" + std::to_string(read) + R"(,"cacheWrite":)" + std::to_string(write) +
                              R"(,"totalTokens":)" + std::to_string(input + output + read + write) +
                              R"(,"cost":{"input":0.1,"output":0.2,"cacheRead":0,"cacheWrite":0,"total":0.3}})";
    const std::string head =
        R"({"type":")" + type + R"(","id":")" + id + R"(","parentId":"p","timestamp":")" + time + "\",";
    if (type == "message")
        return head + R"("message":{"role":"assistant","content":[],"provider":"anthropic","model":"m","usage":)" +
               usage + R"(,"stopReason":")" + stop +
               R"(","timestamp":1777629000000}})"
               "\n";
    return head + R"("summary":"s","usage":)" + usage + "}\n";
}

} // namespace

// Input is told without its cache reads and writes; compactions, branch summaries and usage
// entries are calls of their own. A fork or clone copies entries with their ids and times.
TEST(AssistantLogs, PiShapes) {
    const CodingApp pi = CodingApp::of(assistants::pi);
    const std::string t1 = "2026-05-01T10:00:09.000Z", t2 = "2026-05-01T10:05:00.000Z", t3 = "2026-05-01T11:00:00.000Z";
    const std::string a = piEntry("message", "a1b2c3d4", t1, 3, 412, 18240, 1530);
    const std::string b = piEntry("message", "b1b2c3d4", t2, 900, 50, 0, 0);
    const std::string user =
        R"({"type":"message","id":"u1","parentId":null,"timestamp":"2026-05-01T10:00:00.000Z","message":{"role":"user","content":"hi","timestamp":1777629600000}})"
        "\n";
    const std::string tool =
        R"({"type":"message","id":"t1","parentId":"a1b2c3d4","timestamp":"2026-05-01T10:01:00.000Z","message":{"role":"toolResult","content":[{"type":"text","text":"{\"usage\":{\"input\":900}}"}]}})"
        "\n";
    const Case cases[] = {
        {"answers count their input, cache reads and writes and output; a user message and a tool's output do not",
         pi,
         {{"--home-ana-app--/2026-05-01T10-00-00-000Z_s1.jsonl", piHeader + user + a + tool + b}},
         {{20185, ms(t1.c_str())}, {950, ms(t2.c_str())}}},
        {"a cut-off answer counts what was billed, a failed one with nothing does not; compactions, branch "
         "summaries and usage entries count",
         pi,
         {{"--home-ana-app--/s1.jsonl",
           piHeader + piEntry("message", "c1", t1, 100, 5, 2000, 0, "aborted") +
               piEntry("message", "c2", t1, 0, 0, 0, 0, "error") + piEntry("compaction", "c3", t2, 40000, 900, 0, 0) +
               piEntry("branch_summary", "c4", t2, 12000, 400, 0, 0) + piEntry("usage", "c5", t3, 0, 0, 50000, 0)}},
         {{2105, ms(t1.c_str())}, {40900, ms(t2.c_str())}, {12400, ms(t2.c_str())}, {50000, ms(t3.c_str())}}},
        {"a fork or a clone copies entries with their ids and times: each call counts once",
         pi,
         {{"--home-ana-app--/s1.jsonl", piHeader + a + b},
          {"--home-ana-app--/s2.jsonl", piHeader + a + b + piEntry("message", "d1", t3, 10, 10, 0, 0)},
          {"flat/s3.jsonl", piHeader + a}},
         {{20185, ms(t1.c_str())}, {950, ms(t2.c_str())}, {20, ms(t3.c_str())}}},
        {"the same id at another time is another call",
         pi,
         {{"--home-ana-app--/s1.jsonl", piHeader + a + piEntry("message", "a1b2c3d4", t3, 3, 412, 18240, 1530)}},
         {{20185, ms(t1.c_str())}, {20185, ms(t3.c_str())}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c), c.expected) << c.name;
}

namespace {

// A say entry of a task's ui_messages.json; a request's figures are JSON inside its text.
std::string agentEntry(long long ts, const std::string& say, const std::string& text, const std::string& extra = "") {
    std::string quoted;
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return R"({"ts":)" + std::to_string(ts) + R"(,"type":"say","say":")" + say + R"(","text":")" + quoted + "\"" +
           extra + "}";
}

std::string agentRequest(long long ts, int in, int out, int writes, int reads, const std::string& more = "",
                         const std::string& extra = "") {
    return agentEntry(ts, "api_req_started",
                      R"({"request":"fix the \"tokensIn\" test","tokensIn":)" + std::to_string(in) +
                          R"(,"tokensOut":)" + std::to_string(out) + R"(,"cacheWrites":)" + std::to_string(writes) +
                          R"(,"cacheReads":)" + std::to_string(reads) + R"(,"cost":0.01)" + more + "}",
                      extra);
}

std::string provider(const std::string& id) { return R"(,"modelInfo":{"providerId":")" + id + R"(","mode":"act"})"; }

std::string agentTask(const std::vector<std::string>& entries) {
    std::string out = "[";
    for (size_t i = 0; i < entries.size(); ++i)
        out += (i ? "," : "") + entries[i];
    return out + "]";
}

} // namespace

// A request counts its whole input once: Cline's Anthropic-style providers tell the cache apart
// from the input, OpenAI-compatible ones inside it (their "cache writes" the uncached part).
// The entry is rewritten in place as it streams, so a task's copy counts once; deletions,
// sub-agent progress, tools and placeholders are no requests of their own.
TEST(AssistantLogs, ClineRooAndKiloShapes) {
    const long long nov = 1'793'707'200'000; // 2026-11-03, after both releases that made the input whole
    const long long oct2025 = 1'760'000'000'000;
    const Case cases[] = {
        {"each provider's request counts its whole input",
         CodingApp::cline,
         {{"1793707200000/ui_messages.json",
           agentTask({agentEntry(nov, "task", "fix it"),
                      agentRequest(nov + 1, 10, 300, 2000, 40000, "", provider("anthropic")),
                      agentRequest(nov + 2, 5000, 100, 1000, 4000, "", provider("openai")),
                      agentRequest(nov + 3, 12, 50, 0, 900), agentRequest(nov + 4, 5000, 50, 0, 900),
                      agentEntry(nov + 5, "deleted_api_reqs", R"({"tokensIn":500,"tokensOut":50,"cost":1})"),
                      agentEntry(nov + 6, "subagent", R"({"items":[{"inputTokens":5000,"outputTokens":10}]})"),
                      agentEntry(nov + 7, "tool", R"({"tool":"readFile","content":"{\"tokensIn\":7}"})"),
                      agentEntry(nov + 8, "api_req_started", R"({"request":"go\n\nLoading..."})")})}},
         {{42310, nov + 1}, {5100, nov + 2}, {962, nov + 3}, {5050, nov + 4}}},
        {"a task in the editor's storage and in Cline's own folder counts once; a temporary copy never",
         CodingApp::cline,
         {{"code/tasks/1793707200000/ui_messages.json",
           agentTask({agentRequest(nov, 10, 5, 0, 85, "", provider("cline"))})},
          {"cline/tasks/1793707200000/ui_messages.json",
           agentTask({agentRequest(nov, 10, 5, 0, 85, "", provider("cline"))})},
          {"code/tasks/1793707200000/ui_messages.json.tmp.1.ab12.json",
           agentTask({agentRequest(nov + 9, 1, 1, 0, 0)})}},
         {{100, nov}}},
        {"Cline's newer sessions count each message's metrics, not an older task's total carried over",
         CodingApp::cline,
         {{"sessions/s1/s1.messages.json",
           R"({"version":1,"sessionId":"s1","messages":[{"id":"u1","role":"user","ts":1793707200000},)"
           R"({"id":"a1","role":"assistant","ts":1793707201000,"modelInfo":{"id":"claude-sonnet-4-5","provider":"anthropic"},"metrics":{"inputTokens":5000,"outputTokens":70,"cacheReadTokens":4000,"cacheWriteTokens":0}},)"
           R"({"id":"a2","role":"assistant","ts":1793707202000,"modelInfo":{"id":"unknown","provider":"unknown"},"metrics":{"inputTokens":900000,"outputTokens":9000}}]})"}},
         {{5070, 1793707201000}}},
        // A task from before September 2025 has no model id, so its carried total is not
        // marked "unknown": the legacy warning the resume adds is what tells it apart.
        {"a resumed old Cline task's history before the legacy warning never counts again",
         CodingApp::cline,
         {{"sessions/s2/s2.messages.json",
           R"({"version":1,"sessionId":"s2","messages":[{"id":"u0","role":"user","content":"fix it"},)"
           R"({"id":"a0","role":"assistant","content":"done","metrics":{"inputTokens":700000,"outputTokens":5000}},)"
           R"({"id":"w","role":"user","content":"Warning: this is a legacy conversation, which means tool names may have changed. Please use the most up-to-date tools you are aware of."},)"
           R"({"id":"a1","role":"assistant","ts":1793707201000,"metrics":{"inputTokens":3000,"outputTokens":40}}]})"},
          {"sessions/s3/s3.messages.json",
           R"({"version":1,"sessionId":"s3","messages":[{"id":"a0","role":"assistant","metrics":{"inputTokens":800000,"outputTokens":1}},)"
           R"({"id":"w","role":"user","content":[{"type":"text","text":"Warning: this is a legacy conversation, which means tool names may have changed."}]},)"
           R"({"id":"a1","role":"assistant","ts":1793707203000,"metrics":{"inputTokens":10,"outputTokens":2}}]})"}},
         {{3040, 1793707201000}, {12, 1793707203000}}},
        {"Roo Code: Anthropic's protocol told the cache apart until its input became whole",
         CodingApp::rooCode,
         {{"0a1b/ui_messages.json",
           agentTask({agentRequest(oct2025, 10, 300, 2000, 40000, R"(,"apiProtocol":"anthropic")"),
                      agentRequest(nov, 42010, 300, 2000, 40000, R"(,"apiProtocol":"anthropic")"),
                      agentRequest(nov + 1, 10, 300, 2000, 40000, R"(,"apiProtocol":"anthropic")"),
                      agentRequest(nov + 2, 5000, 100, 0, 4000, R"(,"apiProtocol":"openai")"),
                      agentRequest(oct2025 - 1, 5000, 100, 0, 4000)})}},
         {{5100, oct2025 - 1}, {42310, oct2025}, {42310, nov}, {42310, nov + 1}, {5100, nov + 2}}},
        {"Kilo Code: its release made the input whole later",
         CodingApp::kiloCode,
         {{"0a1c/ui_messages.json",
           agentTask({agentRequest(1'762'000'000'000, 100, 5, 0, 50, R"(,"apiProtocol":"anthropic")"),
                      agentRequest(1'763'000'000'000, 100, 5, 0, 50, R"(,"apiProtocol":"anthropic")")})}},
         {{155, 1'762'000'000'000}, {105, 1'763'000'000'000}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c), c.expected) << c.name;
}
