// Kimi CLI wire logs: ROOT/kimi/sessions/<hash>/<id>/wire.jsonl (linked as ~/.kimi),
// kimi-env/sessions ($KIMI_SHARE_DIR).
// Shapes: wire logs with a protocol header (older ones without), status updates without usage, a
// sub-agent's updates wrapped in its parent's log and written again in its own, forked sessions
// that copy their source's lines, the model's context beside each log.
// Truth: each step once, its input (cache reads and writes too) and output.
#include "generated_logs.h"

namespace generated {

namespace {

// The input is split into three parts that don't overlap (uncached, cache reads, cache writes), so
// adding them to the output counts no token twice.
struct KimiStep {
    int64_t other, read, creation, output;
    std::string usage() const {
        return R"({"input_other":)" + n(other) + R"(,"output":)" + n(output) + R"(,"input_cache_read":)" + n(read) +
               R"(,"input_cache_creation":)" + n(creation) + "}";
    }
    // Must cover the same four figures that usage() prints, since this sum is what the truth
    // records for the step.
    int64_t spent() const { return other + read + creation + output; }
};

// Splits the context into a cached share of 0 to 94 percent and the rest, then adds up to 1,999
// new tokens. With a context of 2,000 and a draw of 50, read is 1,000 and other lies between 1,000
// and 2,999. The braces evaluate left to right, so a seed always gives the same figures.
KimiStep kimiStep(Rng& rng, int64_t context) {
    const int64_t read = context * rng.below(95) / 100;
    return {context - read + rng.below(2'000), read, rng.chance(15) ? rng.below(4'000) : 0, 10 + rng.below(4'000)};
}

// Pads the milliseconds to three digits: 1500 gives 1.500 and 1045 gives 1.045, which unpadded
// would read as 1.45.
std::string seconds(int64_t ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%" PRId64 ".%03" PRId64, ms / 1000, ms % 1000);
    return buf;
}

// The payload goes in as it is, so it must already be valid JSON.
std::string kimiLine(int64_t ms, const std::string& type, const std::string& payload) {
    return R"({"timestamp":)" + seconds(ms) + R"(,"message":{"type":")" + type + R"(","payload":)" + payload + "}}\n";
}

std::string statusUpdate(const KimiStep& step, const std::string& messageId, int64_t context) {
    return R"({"context_usage":0.21,"context_tokens":)" + n(context) +
           R"(,"max_context_tokens":262144,"token_usage":)" + step.usage() + R"(,"message_id":")" + messageId +
           R"(","plan_mode":false,"mcp_status":null})";
}

} // namespace

int64_t kimiSession(const fs::path& share, Rng& rng, Truth& truth, int64_t start, int64_t bulk, bool everyShape) {
    const std::string session = uuid(rng);
    const fs::path dir = share / "sessions" / hex(rng, 32) / session;
    // With everyShape the chance isn't drawn at all, so the flag also shifts each later random
    // value of the session.
    std::string wire = everyShape || rng.chance(70) ? R"({"type":"metadata","protocol_version":"1.10"})"
                                                      "\n"
                                                    : std::string();
    std::string context;
    std::vector<std::string> turnsWritten;
    int64_t ms = start, written = 0, tokens = 2'000;
    // At least one turn: a bulk of 10,000 gives 3.
    const int turns = static_cast<int>(1 + bulk / 4'000);
    for (int t = 0; t < turns; ++t) {
        std::string turn;
        std::string prompt;
        // The text comes with its quotes and line breaks already escaped, so it can be put
        // straight between JSON quotes.
        appendText(prompt, rng, 30 + rng.below(300));
        turn += kimiLine(ms, "TurnBegin", R"({"user_input":")" + prompt + R"("})");
        context += R"({"role":"user","content":")" + prompt + "\"}\n";
        const int steps = static_cast<int>(1 + rng.below(4));
        for (int k = 0; k < steps; ++k) {
            turn += kimiLine(ms, "StepBegin", R"({"n":)" + n(k + 1) + "}");
            ms += 2'000 + rng.below(40'000);
            // Drawn from the context before this step's growth, while the status line below
            // reports it afterwards: 2,000 with an output of 1,000 becomes 3,500.
            const KimiStep step = kimiStep(rng, tokens);
            // The context grows until it is compressed.
            tokens = tokens > 200'000 ? 30'000 : tokens + step.output + 500;
            // Uses the same time and figures as the StatusUpdate below; if the two differ, the
            // truth no longer matches the log.
            truth.count(kimi, ms, step.spent());
            std::string text;
            appendText(text, rng, 60 + rng.below(1'500));
            // Half a second before the status, yet still after StepBegin, as a step lasts at least
            // 2 seconds.
            turn += kimiLine(ms - 500, "ContentPart", R"({"type":"text","text":")" + text + R"("})");
            turn += kimiLine(ms, "StatusUpdate", statusUpdate(step, "chatcmpl-" + hex(rng, 24), tokens));
            context += R"({"role":"assistant","content":")" + text + "\"}\n" + R"({"role":"_usage","token_count":)" +
                       n(tokens) + "}\n";
        }
        // A status change without usage.
        turn += kimiLine(ms + 10, "StatusUpdate",
                         R"({"context_usage":0.3,"token_usage":null,"message_id":null,"plan_mode":true})");
        if (everyShape || rng.chance(15)) {
            // A sub-agent: its updates wrapped in this log, and again in its own.
            const std::string agent = "a" + hex(rng, 8);
            std::string own = R"({"type":"metadata","protocol_version":"1.10"})"
                              "\n";
            // These steps use a fixed context of 3,000 and leave the parent's running size alone,
            // but they do move the shared clock forward.
            for (int k = 0; k < 2; ++k) {
                ms += 3'000;
                const KimiStep step = kimiStep(rng, 3'000);
                truth.count(kimi, ms, step.spent());
                // Built once so that both logs carry the same message id and figures; the step is
                // counted once although it is written twice.
                const std::string update = statusUpdate(step, "chatcmpl-" + hex(rng, 24), 3'000);
                turn += kimiLine(ms, "SubagentEvent",
                                 R"({"parent_tool_call_id":"tool_1","agent_id":")" + agent +
                                     R"(","subagent_type":"coder","event":{"type":"StatusUpdate","payload":)" + update +
                                     "}}");
                own += kimiLine(ms, "StatusUpdate", update);
            }
            writeFile(dir / "subagents" / agent / "wire.jsonl", own, ms, truth);
            written += static_cast<int64_t>(own.size());
        }
        turn += kimiLine(ms + 20, "TurnEnd", "{}");
        wire += turn;
        // Kept whole, wrapped sub-agent updates included, for a possible fork.
        turnsWritten.push_back(turn);
        ms += 5'000 + rng.below(400'000);
    }
    writeFile(dir / "wire.jsonl", wire, ms, truth);
    writeQuietly(dir / "context.jsonl", context, ms);
    // The context file counts in the returned bytes but not in the truth's, because writeQuietly
    // leaves those alone.
    written += static_cast<int64_t>(wire.size() + context.size());
    if (everyShape || rng.chance(8)) {
        // A fork copies the lines of its source's first turns.
        std::string fork = R"({"type":"metadata","protocol_version":"1.10"})"
                           "\n";
        // Rounds up, so a single turn is still copied; 3 turns give 2. The copied steps are not
        // counted again.
        for (size_t i = 0; i < (turnsWritten.size() + 1) / 2; ++i)
            fork += turnsWritten[i];
        ms += 30'000;
        // The fork's one step of its own, continuing from the context size the source ended with.
        const KimiStep step = kimiStep(rng, tokens);
        truth.count(kimi, ms, step.spent());
        fork += kimiLine(ms, "StatusUpdate", statusUpdate(step, "chatcmpl-" + hex(rng, 24), tokens));
        writeFile(dir.parent_path() / uuid(rng) / "wire.jsonl", fork, ms, truth);
        written += static_cast<int64_t>(fork.size());
    }
    return written;
}

} // namespace generated
