// Writes a realistic home folder of coding-assistant logs for benchmarks:
//   <root>/claude/projects/<project>/<session>.jsonl   (Claude Code style, ~/.claude)
//   <root>/codex/sessions/YYYY/MM/DD/rollout-*.jsonl   (Codex style, ~/.codex)
// The folders have no leading dot so the log check can scan the whole root; a home for
// the adapters links ~/.claude and ~/.codex to them.
// Usage: generate_logs ROOT SIZE_MB [SEED]
// Prints the totals a correct parser finds, so benchmarks can check their answers.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Rng {
    uint64_t s;
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    uint64_t below(uint64_t n) { return next() % n; }
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
};

const char* words[] = {"const", "return", "function", "the", "value", "error", "let", "import", "struct",
                       "async", "await", "self", "int", "string", "path", "config", "test", "build"};

void appendText(std::string& out, Rng& rng, size_t length) {
    size_t start = out.size();
    while (out.size() - start < length) {
        out += words[rng.below(sizeof words / sizeof *words)];
        switch (rng.below(8)) {
        case 0:
            out += "\\n";
            break;
        case 1:
            out += "\\\"";
            break;
        case 2:
            out += "\\t";
            break;
        default:
            out += ' ';
        }
    }
}

std::string uuid(Rng& rng) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08" PRIx64 "-%04" PRIx64 "-4%03" PRIx64 "-a%03" PRIx64 "-%012" PRIx64,
                  rng.next() & 0xffffffff, rng.next() & 0xffff, rng.next() & 0xfff, rng.next() & 0xfff,
                  rng.next() & 0xffffffffffff);
    return buf;
}

std::string timestamp(int day, int64_t second, int ms) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "2026-12-%02dT%02d:%02d:%02d.%03dZ", day, int(second / 3600 % 24),
                  int(second / 60 % 60), int(second % 60), ms);
    return buf;
}

// Log-uniform between 20 KB and 24 MB, so a few files exceed the 20,000,000-byte limit.
size_t fileSize(Rng& rng) { return static_cast<size_t>(20'000.0 * std::pow(1200.0, rng.unit())); }

struct Totals {
    int64_t claudeEvents = 0, claudeTokens = 0, codexTurns = 0, codexTokens = 0;
    int64_t files = 0, bytes = 0, skippedLargeFiles = 0;
};

void writeFile(const fs::path& path, const std::string& content, Totals& totals) {
    fs::create_directories(path.parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(content.data(), 1, content.size(), f) != content.size()) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fclose(f);
    totals.files++;
    totals.bytes += static_cast<int64_t>(content.size());
}

size_t claudeSession(const fs::path& home, Rng& rng, Totals& totals, int index) {
    const size_t target = fileSize(rng);
    const bool scanned = target <= 20'000'000 - 200'000;
    const std::string session = uuid(rng);
    const int day = 1 + static_cast<int>(rng.below(14));
    int64_t second = static_cast<int64_t>(rng.below(80'000));
    std::string out;
    out.reserve(target + 100'000);
    int64_t events = 0, tokens = 0;
    while (out.size() < target) {
        const std::string ts = timestamp(day, second++, static_cast<int>(rng.below(1000)));
        // A user turn with a tool result, often large.
        out += R"({"parentUuid":")" + uuid(rng) + R"(","isSidechain":false,"userType":"external","cwd":"/home/dev/project)" +
               std::to_string(index % 7) + R"(","sessionId":")" + session +
               R"(","version":"1.0.51","type":"user","message":{"role":"user","content":[{"tool_use_id":"toolu_)" +
               std::to_string(rng.next() % 1000000) + R"(","type":"tool_result","content":")";
        appendText(out, rng, rng.below(4) == 0 ? 2'000 + rng.below(60'000) : 200 + rng.below(3'000));
        out += R"("}]},"uuid":")" + uuid(rng) + R"(","timestamp":")" + ts + "\"}\n";
        // The assistant's answer with its usage.
        const int64_t in = 1 + rng.below(20), create = rng.below(5'000), read = rng.below(80'000),
                      outTokens = 1 + rng.below(2'000);
        out += R"({"parentUuid":")" + uuid(rng) + R"(","isSidechain":false,"userType":"external","cwd":"/home/dev/project)" +
               std::to_string(index % 7) + R"(","sessionId":")" + session +
               R"(","version":"1.0.51","message":{"id":"msg_)" + std::to_string(rng.next()) +
               R"(","type":"message","role":"assistant","model":"claude-model-4","content":[{"type":"text","text":")";
        appendText(out, rng, 100 + rng.below(1'500));
        out += R"("}],"stop_reason":null,"stop_sequence":null,"usage":{"input_tokens":)" + std::to_string(in) +
               R"(,"cache_creation_input_tokens":)" + std::to_string(create) + R"(,"cache_read_input_tokens":)" +
               std::to_string(read) + R"(,"output_tokens":)" + std::to_string(outTokens) +
               R"(,"service_tier":"standard"}},"requestId":"req_)" + std::to_string(rng.next()) +
               R"(","type":"assistant","uuid":")" + uuid(rng) + R"(","timestamp":")" + ts + "\"}\n";
        events++;
        tokens += in + create + read + outTokens;
    }
    writeFile(home / "claude/projects" / ("-home-dev-project" + std::to_string(index % 7)) / (session + ".jsonl"),
              out, totals);
    if (scanned && out.size() <= 20'000'000) {
        totals.claudeEvents += events;
        totals.claudeTokens += tokens;
    } else {
        totals.skippedLargeFiles++;
    }
    return out.size();
}

std::string usage(int64_t in, int64_t cached, int64_t out, int64_t reasoning) {
    return R"({"input_tokens":)" + std::to_string(in) + R"(,"cached_input_tokens":)" + std::to_string(cached) +
           R"(,"output_tokens":)" + std::to_string(out) + R"(,"reasoning_output_tokens":)" +
           std::to_string(reasoning) + R"(,"total_tokens":)" + std::to_string(in + out) + "}";
}

size_t codexSession(const fs::path& home, Rng& rng, Totals& totals) {
    const size_t target = std::min<size_t>(fileSize(rng), 15'000'000);
    const int day = 1 + static_cast<int>(rng.below(14));
    int64_t second = static_cast<int64_t>(rng.below(80'000));
    int64_t totalIn = 0, totalCached = 0, totalOut = 0, totalReasoning = 0;
    std::string out;
    out.reserve(target + 100'000);
    out += R"({"timestamp":")" + timestamp(day, second, 0) + R"(","type":"session_meta","payload":{"id":")" +
           uuid(rng) + R"(","cwd":"/home/dev/app","originator":"codex_cli","cli_version":"0.40.0"}})" "\n";
    while (out.size() < target) {
        const std::string ts = timestamp(day, ++second, static_cast<int>(rng.below(1000)));
        out += R"({"timestamp":")" + ts +
               R"(","type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":")";
        appendText(out, rng, 300 + rng.below(rng.below(5) == 0 ? 40'000 : 3'000));
        out += "\"}]}}\n";
        const int64_t in = 1'000 + rng.below(30'000), cached = rng.below(in), o = 10 + rng.below(3'000),
                      reasoning = rng.below(o);
        totalIn += in;
        totalCached += cached;
        totalOut += o;
        totalReasoning += reasoning;
        out += R"({"timestamp":")" + ts + R"(","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":)" +
               usage(totalIn, totalCached, totalOut, totalReasoning) + R"(,"last_token_usage":)" +
               usage(in, cached, o, reasoning) + R"(,"model_context_window":272000}}})" "\n";
        totals.codexTurns++;
        totals.codexTokens += in + o;
    }
    char dir[64], name[96];
    std::snprintf(dir, sizeof dir, "2026/12/%02d", day);
    std::snprintf(name, sizeof name, "rollout-2026-12-%02dT%02d-%02d-%02d-%s.jsonl", day, int(second / 3600 % 24),
                  int(second / 60 % 60), int(second % 60), uuid(rng).c_str());
    writeFile(home / "codex/sessions" / dir / name, out, totals);
    return out.size();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s HOME SIZE_MB [SEED]\n", argv[0]);
        return 2;
    }
    const fs::path home = argv[1];
    const int64_t budget = std::atoll(argv[2]) * 1024 * 1024;
    Rng rng{argc > 3 ? std::strtoull(argv[3], nullptr, 10) | 1 : 0x9e3779b97f4a7c15ull};
    Totals totals;
    int64_t claudeBytes = 0, codexBytes = 0;
    for (int index = 0; claudeBytes + codexBytes < budget; ++index) {
        // About one byte in seven is Codex.
        if (codexBytes * 6 < claudeBytes)
            codexBytes += static_cast<int64_t>(codexSession(home, rng, totals));
        else
            claudeBytes += static_cast<int64_t>(claudeSession(home, rng, totals, index));
    }
    std::printf("files=%" PRId64 " bytes=%" PRId64 " skipped_large_files=%" PRId64 "\n", totals.files, totals.bytes,
                totals.skippedLargeFiles);
    std::printf("claude_events=%" PRId64 " claude_tokens=%" PRId64 "\n", totals.claudeEvents, totals.claudeTokens);
    std::printf("codex_turns=%" PRId64 " codex_last_turn_tokens=%" PRId64 "\n", totals.codexTurns, totals.codexTokens);
    return 0;
}
