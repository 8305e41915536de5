// What the generator of assistant logs shares between its files: a seeded random source,
// dates, the truth every written response adds to, and each assistant's part (in the file
// named after it).
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <sys/time.h>

namespace fs = std::filesystem;

namespace generated {

struct Rng {
    uint64_t s;
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    int64_t below(int64_t n) { return static_cast<int64_t>(next() % static_cast<uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
};

const char* const words[] = {"const", "return", "function", "the", "value",  "error", "let",    "import", "struct",
                             "async", "await",  "self",     "int", "string", "path",  "config", "test",   "build"};

inline void appendText(std::string& out, Rng& rng, int64_t length) {
    const size_t start = out.size();
    while (static_cast<int64_t>(out.size() - start) < length) {
        out += words[rng.below(sizeof words / sizeof *words)];
        switch (rng.below(10)) {
        case 0: out += "\\n"; break;
        case 1: out += "\\\""; break;
        case 2: out += " usage "; break; // prose that mentions usage is not usage
        default: out += ' ';
        }
    }
}

inline std::string uuid(Rng& rng) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08" PRIx64 "-%04" PRIx64 "-4%03" PRIx64 "-a%03" PRIx64 "-%012" PRIx64,
                  rng.next() & 0xffffffff, rng.next() & 0xffff, rng.next() & 0xfff, rng.next() & 0xfff,
                  rng.next() & 0xffffffffffff);
    return buf;
}

inline std::string hex(Rng& rng, int digits) {
    static const char digitsOf[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < digits; ++i)
        out += digitsOf[rng.below(16)];
    return out;
}

inline std::string iso(int64_t ms) {
    const time_t seconds = static_cast<time_t>(ms / 1000);
    tm t{};
    gmtime_r(&seconds, &t);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ms % 1000));
    return buf;
}

inline int64_t parseIso(const char* text) {
    tm t{};
    if (std::sscanf(text, "%d-%d-%dT%d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec) !=
        6)
        return -1;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    return static_cast<int64_t>(timegm(&t)) * 1000;
}

inline std::string n(int64_t v) { return std::to_string(v); }

enum App { claude, codex, gemini, openCode, copilot, amp, qwen, kimi, cline, roo, kilo, droid, zed, goose, pi };

const char* appName(App app);

struct Truth {
    std::vector<std::tuple<App, int64_t, int64_t>> responses;
    int64_t files = 0, bytes = 0;
    void count(App app, int64_t ms, int64_t tokens) { responses.emplace_back(app, ms, tokens); }
};

// A file beside the logs that holds no usage; its date is the given one, as on a real disk.
inline void writeQuietly(const fs::path& path, const std::string& content, int64_t ms) {
    fs::create_directories(path.parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(content.data(), 1, content.size(), f) != content.size()) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fclose(f);
    const timeval times[2] = {{static_cast<time_t>(ms / 1000), 0}, {static_cast<time_t>(ms / 1000), 0}};
    utimes(path.c_str(), times);
}

// A log file, dated by its last line, counted in the truth's files and bytes.
inline void writeFile(const fs::path& path, const std::string& content, int64_t lastMs, Truth& truth) {
    writeQuietly(path, content, lastMs);
    truth.files++;
    truth.bytes += static_cast<int64_t>(content.size());
}

// Each part writes one assistant's data below the folder it is given, adds every true response
// to `truth` and returns the bytes written. `everyShape`: every rarer shape at least once, so
// that the smallest trees hold them.
size_t claudeSessionFile(const fs::path& projects, Rng& rng, Truth& truth, int64_t startMs, int64_t bulkTarget,
                         const std::vector<std::string>* resumedFrom, bool everyShape = false);
size_t codexSession(const fs::path& home, Rng& rng, Truth& truth, int64_t startMs, int64_t bulkTarget, int64_t now,
                    bool everyShape = false);
// A rollout from before token counts were logged: no usage at all.
void oldCodexFile(const fs::path& home, Rng& rng, Truth& truth, int64_t ms);
int64_t geminiSession(const fs::path& home, Rng& rng, Truth& truth, int64_t start, int64_t bulk, bool everyShape);
// OpenCode's database and storage files, or (as `app` kilo, with `database` kilo.db) Kilo Code 7's
// database of the same shape.
int64_t openCodeSessions(const fs::path& data, Rng& rng, Truth& truth, const std::vector<int64_t>& starts, int64_t bulk,
                         const char* database = "opencode.db", App app = openCode);
int64_t copilotSession(const fs::path& home, Rng& rng, Truth& truth, int64_t start, int64_t bulk, bool everyShape);
int64_t ampThreads(const fs::path& data, Rng& rng, Truth& truth, int64_t start, int64_t bulk, bool everyShape);
int64_t qwenSession(const fs::path& home, Rng& rng, Truth& truth, int64_t start, int64_t bulk, bool everyShape);
int64_t kimiSession(const fs::path& share, Rng& rng, Truth& truth, int64_t start, int64_t bulk, bool everyShape);
// Cline, Roo Code and Kilo Code tasks in an extension's tasks/ folder; Cline 4 sessions and an
// older task resumed as one in Cline's own data folder.
int64_t agentTasks(const fs::path& tasks, App app, Rng& rng, Truth& truth, int64_t start, int64_t bulk, bool everyShape,
                   std::string* taskId = nullptr);
int64_t clineSession(const fs::path& data, Rng& rng, Truth& truth, int64_t start, int64_t bulk);
int64_t resumedClineTask(const fs::path& data, Rng& rng, Truth& truth, int64_t start, int64_t bulk);
// Factory Droid sessions in `sessions` (~/.factory/sessions); Zed threads in `data`'s
// threads/threads.db; Goose sessions in `data`'s sessions/sessions.db.
int64_t droidSessions(const fs::path& sessions, Rng& rng, Truth& truth, int64_t start, int64_t bulk, bool everyShape);
int64_t zedThreads(const fs::path& data, Rng& rng, Truth& truth, const std::vector<int64_t>& starts, int64_t bulk);
int64_t gooseSessions(const fs::path& data, Rng& rng, Truth& truth, const std::vector<int64_t>& starts);
// pi sessions in `sessions`: in a folder per working directory, or all in it when `flat`.
int64_t piSession(const fs::path& sessions, Rng& rng, Truth& truth, int64_t start, int64_t bulk, bool everyShape,
                  bool flat);

} // namespace generated
