// Amp threads: ROOT/amp/threads/T-*.json (linked as ~/.local/share/amp).
// Shapes: one pretty-printed object per thread, written whole; assistant messages whose usage is
// told the Anthropic way (uncached input, cache writes and reads apart) or the way other
// providers' calls are stored (no input, the uncached prompt where cache writes would be), cache
// fields that are null, a total input that is missing, a usage ledger whose figures leave the
// cache out, forked threads that copy their parent's answers, a temporary file left behind by a
// write.
// Truth: each answer once, its whole input and output.
#include "generated_logs.h"

#include <algorithm>

namespace generated {

namespace {

std::string orNull(int64_t value, bool null) { return null ? "null" : n(value); }

struct AmpAnswer {
    std::string json; // the message as the thread holds it
    int64_t ms = 0;
};

AmpAnswer ampAnswer(Rng& rng, int messageId, int64_t ms, Truth& truth) {
    static const char* const models[] = {"claude-sonnet-4-5", "claude-opus-4-5", "gpt-5.1", "gemini-3-pro-preview"};
    const int model = static_cast<int>(rng.below(4));
    const int64_t prompt = 2'000 + rng.below(150'000), output = 20 + rng.below(6'000);
    const int64_t cached = prompt * rng.below(95) / 100;
    std::string usage;
    bool missingTotal = false;
    if (model < 2) {
        const int64_t write = std::min<int64_t>(prompt - cached, rng.below(8'000));
        const int64_t uncached = prompt - cached - write;
        const bool nulls = rng.chance(10) && write == 0;
        missingTotal = rng.chance(10);
        usage = R"("inputTokens": )" + n(uncached) + R"(, "outputTokens": )" + n(output) +
                R"(, "cacheCreationInputTokens": )" + orNull(write, nulls) + R"(, "cacheReadInputTokens": )" +
                n(cached) + (missingTotal ? "" : R"(, "totalInputTokens": )" + n(prompt));
    } else {
        usage = R"("inputTokens": 0, "outputTokens": )" + n(output) + R"(, "cacheCreationInputTokens": )" +
                n(prompt - cached) + R"(, "cacheReadInputTokens": )" + n(cached) + R"(, "totalInputTokens": )" +
                n(prompt);
    }
    truth.count(amp, ms, prompt + output);
    AmpAnswer answer;
    answer.ms = ms;
    std::string text;
    appendText(text, rng, 100 + rng.below(2'000));
    answer.json = R"(    {
      "role": "assistant",
      "messageId": )" +
                  n(messageId) +
                  R"(,
      "content": [{"type": "text", "text": ")" +
                  text + R"("}],
      "state": {"type": "complete", "stopReason": "end_turn"},
      "usage": {"model": ")" +
                  models[model] + R"(", "maxInputTokens": 168000, )" + usage + R"(, "timestamp": ")" + iso(ms) +
                  R"(", "creditsSinceLastUserMessage": 0.42}
    })";
    return answer;
}

std::string ampThread(const std::string& id, int64_t created, const std::vector<std::string>& messages, bool ledger,
                      const std::string& ledgerEvents) {
    std::string out = "{\n  \"v\": " + n(static_cast<int64_t>(messages.size()) * 3) + ",\n  \"id\": \"" + id +
                      "\",\n  \"created\": " + n(created) +
                      ",\n  \"title\": \"Fix the parser\",\n  \"agentMode\": \"smart\",\n  \"messages\": [\n";
    for (size_t i = 0; i < messages.size(); ++i)
        out += messages[i] + (i + 1 < messages.size() ? ",\n" : "\n");
    out += "  ]";
    if (ledger)
        out += ",\n  \"usageLedger\": {\"events\": [" + ledgerEvents + "]}";
    return out + "\n}\n";
}

} // namespace

int64_t ampThreads(const fs::path& data, Rng& rng, Truth& truth, int64_t start, int64_t bulk, bool everyShape) {
    const std::string id = "T-" + uuid(rng);
    const bool ledger = everyShape || rng.chance(30); // builds of early 2026 kept a usage ledger
    std::vector<std::string> messages;
    std::vector<AmpAnswer> answers;
    std::string ledgerEvents;
    int64_t ms = start, written = 0;
    int messageId = 0;
    const int turns = static_cast<int>(1 + bulk / 6'000);
    for (int t = 0; t < turns; ++t) {
        std::string prompt;
        appendText(prompt, rng, 40 + rng.below(400));
        messages.push_back(R"(    {"role": "user", "messageId": )" + n(messageId++) +
                           R"(, "content": [{"type": "text", "text": ")" + prompt + R"("}]})");
        const int steps = static_cast<int>(1 + rng.below(4));
        for (int k = 0; k < steps; ++k) {
            ms += 2'000 + rng.below(60'000);
            AmpAnswer answer = ampAnswer(rng, messageId++, ms, truth);
            messages.push_back(answer.json);
            answers.push_back(answer);
            // The ledger's figures leave the cache out: never the answer's whole spend.
            if (ledger)
                ledgerEvents +=
                    std::string(ledgerEvents.empty() ? "" : ", ") + R"({"id": ")" + hex(rng, 32) +
                    R"(", "timestamp": ")" + iso(ms + 40) +
                    R"(", "model": "claude-sonnet-4-5", "credits": 0.05, "tokens": {"input": 12, "output": 420}, "operationType": "inference", "fromMessageId": 0, "toMessageId": 1})";
        }
        if (rng.chance(20))
            messages.push_back(
                R"(    {"role": "info", "messageId": )" + n(messageId++) +
                R"(, "content": [{"type": "summary", "summary": {"type": "message", "summary": "tokens: 5000"}}]})");
        ms += 10'000 + rng.below(600'000);
    }
    const std::string thread = ampThread(id, start, messages, ledger, ledgerEvents);
    writeFile(data / "threads" / (id + ".json"), thread, ms, truth);
    written += static_cast<int64_t>(thread.size());
    if (everyShape || rng.chance(10)) {
        // A fork starts from a copy of the thread so far; its own answers come after.
        const size_t kept = std::max<size_t>(1, messages.size() / 2);
        std::vector<std::string> forked(messages.begin(), messages.begin() + static_cast<long>(kept));
        int64_t forkMs = ms + 60'000;
        forked.push_back(ampAnswer(rng, messageId++, forkMs, truth).json);
        const std::string forkId = "T-" + uuid(rng);
        const std::string copy = ampThread(forkId, forkMs, forked, false, "");
        writeFile(data / "threads" / (forkId + ".json"), copy, forkMs, truth);
        written += static_cast<int64_t>(copy.size());
    }
    if (everyShape)
        writeQuietly(data / "threads" / (id + ".json.amptmp"), thread.substr(0, thread.size() / 2), ms);
    return written;
}

} // namespace generated
