// Writes every assistant's data in the shapes the real tools write, with known true totals, for
// tests and benchmarks. Each assistant's part lies in a file named after it (what it writes, its
// shapes and what its truth holds are told at its top); this one decides how much of each, and
// when.
// Folder names have no leading dot, so the log check can read the whole root. Sessions run
// across midnights and across the start of the month.
//
// Usage: generate_assistant_logs ROOT SIZE_MB [SEED] [NOW]
//   NOW: an ISO date-time in UTC (default 2026-12-15T12:00:00Z); sessions lie in the
//   40 days before it.
// Writes ROOT/truth.tsv (app, epoch milliseconds, tokens: one line per true response) and
// prints the true totals per application and UTC day.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/time.h>
#include <zstd.h>

#include "generated_logs.h"

using namespace generated;

const char* generated::appName(App app) {
    static const char* const names[] = {"claudeCode", "codex",        "geminiCli", "openCode", "copilotCli",
                                        "amp",        "qwenCode",     "kimiCli",   "cline",    "rooCode",
                                        "kiloCode",   "factoryDroid", "zed",       "goose",    "pi"};
    static_assert(sizeof names / sizeof *names == pi + 1, "a name for every assistant");
    return names[app];
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ROOT SIZE_MB [SEED] [NOW]\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    const int64_t budget = static_cast<int64_t>(std::atof(argv[2]) * 1024 * 1024);
    Rng rng{argc > 3 ? std::strtoull(argv[3], nullptr, 10) | 1 : 0x9e3779b97f4a7c15ull};
    const int64_t now = parseIso(argc > 4 ? argv[4] : "2026-12-15T12:00:00Z");
    if (now < 0) {
        std::fprintf(stderr, "NOW must look like 2026-12-15T12:00:00Z\n");
        return 2;
    }
    // The month's start (UTC) and today's, so some sessions run across them.
    time_t nowSeconds = static_cast<time_t>(now / 1000);
    tm t{};
    gmtime_r(&nowSeconds, &t);
    const int64_t todayStart = now - (t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec) * 1000ll;
    const int64_t monthStart = todayStart - (t.tm_mday - 1) * 86'400'000ll;

    Truth truth;
    std::vector<int64_t> openCodeStarts, kiloStarts, zedStarts, gooseStarts;
    int64_t newerBytes = 0;
    int newerIndex = 0;
    const fs::path claudeRoots[] = {root / "claude/projects", root / "claude-xdg/projects",
                                    root / "claude-env/projects"};
    const fs::path codexHomes[] = {root / "codex", root / "codex-env"};
    int64_t claudeBytes = 0, codexBytes = 0;
    // File sizes log-uniform between 10 KB and 8 MB (budgets under 4 MB keep files small).
    const double largest = budget < 4 * 1024 * 1024 ? 30.0 : 800.0;
    for (int index = 0; claudeBytes + codexBytes < budget; ++index) {
        const int64_t bulk = static_cast<int64_t>(10'000.0 * std::pow(largest, rng.unit()));
        // Start times: the forced edges first, then anywhere in the 40 days before now,
        // ending before now.
        int64_t start;
        if (index < 2)
            start = todayStart - 1'800'000; // across today's midnight
        else if (index < 4)
            start = monthStart - 1'200'000; // across the month's start
        else
            start = now - 40 * 86'400'000ll + rng.below(39 * 86'400'000ll);
        if (index >= 4 && (newerIndex < 12 || newerBytes * 6 < claudeBytes + codexBytes)) {
            // The newer assistants: about a seventh of the bytes, and one session each in the
            // smallest tree; their first sessions across today's midnight.
            const int which = newerIndex % 12;
            const bool first = newerIndex++ < 12;
            const int64_t when = first ? todayStart - 1'800'000 : start;
            const bool usual = rng.chance(85); // else where the assistant's variable points
            switch (which) {
            case 0: newerBytes += geminiSession(root / "gemini", rng, truth, when, bulk / 2, first); break;
            case 1:
                openCodeStarts.push_back(when);
                newerBytes += bulk / 2;
                break;
            case 2:
                newerBytes +=
                    copilotSession(root / (usual ? "copilot" : "copilot-env"), rng, truth, when, bulk / 2, first);
                break;
            case 3: newerBytes += ampThreads(root / "amp", rng, truth, when, bulk / 2, first); break;
            case 4:
                newerBytes += qwenSession(root / (usual ? "qwen" : "qwen-env"), rng, truth, when, bulk / 2, first);
                break;
            case 5:
                newerBytes += kimiSession(root / (usual ? "kimi" : "kimi-env"), rng, truth, when, bulk / 2, first);
                break;
            case 9: newerBytes += droidSessions(root / "factory/sessions", rng, truth, when, bulk / 4, first); break;
            case 10:
                zedStarts.push_back(when);
                newerBytes += bulk / 4;
                break;
            case 11:
                // Never more than a few sessions a day: each adds a row, not a log.
                for (int64_t i = 0, count = 1 + bulk / 200'000; i < count; ++i)
                    gooseStarts.push_back(i == 0 ? when : start + rng.below(86'400'000) - 43'200'000);
                newerBytes += bulk / 4;
                break;
            default: {
                // The agents in VS Code and VSCodium; Cline's command line and Cline 4 in its own folder.
                const App agent = which == 6 ? cline : which == 7 ? roo : kilo;
                static const char* const extensions[] = {"saoudrizwan.claude-dev", "rooveterinaryinc.roo-cline",
                                                         "kilocode.kilo-code"};
                const fs::path editor = root / "vscode" / (rng.chance(80) ? "Code" : "VSCodium");
                if (agent != cline || usual || first)
                    newerBytes += agentTasks(editor / "User/globalStorage" / extensions[agent - cline] / "tasks", agent,
                                             rng, truth, when, bulk / 2, first);
                if (agent == cline && (!usual || first))
                    newerBytes += rng.chance(50) || first
                                      ? clineSession(root / "cline-data", rng, truth, when, bulk / 2)
                                      : agentTasks(root / "cline-data/tasks", cline, rng, truth, when, bulk / 2, false);
                if (agent == cline && first)
                    newerBytes += resumedClineTask(root / "cline-data", rng, truth, when - 86'400'000, 20'000);
                // Kilo Code 7 beside its older extension's tasks.
                if (agent == kilo && (first || rng.chance(50))) {
                    kiloStarts.push_back(when);
                    newerBytes += bulk / 4;
                }
            }
            }
            continue;
        }
        if (codexBytes * 3 < claudeBytes || index == 2) {
            const fs::path& home = codexHomes[rng.chance(85) ? 0 : 1];
            codexBytes += static_cast<int64_t>(codexSession(home, rng, truth, start, bulk, now, index == 2));
            if (index == 2)
                oldCodexFile(home, rng, truth, start - 86'400'000ll * 120);
        } else {
            const int r = static_cast<int>(rng.below(10));
            claudeBytes += static_cast<int64_t>(claudeSessionFile(claudeRoots[r < 8   ? 0
                                                                              : r < 9 ? 1
                                                                                      : 2],
                                                                  rng, truth, start, bulk, nullptr, index == 0));
        }
    }

    if (!openCodeStarts.empty())
        openCodeSessions(root / "opencode", rng, truth, openCodeStarts,
                         budget / 21 / static_cast<int64_t>(openCodeStarts.size()) + 4'000);

    if (!kiloStarts.empty())
        openCodeSessions(root / "kilo", rng, truth, kiloStarts,
                         budget / 60 / static_cast<int64_t>(kiloStarts.size()) + 4'000, "kilo.db", kilo);
    if (!zedStarts.empty())
        zedThreads(root / "zed", rng, truth, zedStarts, budget / 60 / static_cast<int64_t>(zedStarts.size()) + 4'000);
    if (!gooseStarts.empty())
        gooseSessions(root / "goose-root/data", rng, truth, gooseStarts);

    // The assistants added since: each after all the others, so that what those write stays
    // the same for a given seed.
    for (int64_t written = 0, i = 0; i == 0 || written < budget / 40; ++i) {
        const int64_t start = i == 0 ? todayStart - 1'800'000 : now - 40 * 86'400'000ll + rng.below(39 * 86'400'000ll);
        const bool flat = i > 0 && rng.chance(15);
        written += piSession(root / (flat ? "pi-env/sessions" : "pi/agent/sessions"), rng, truth, start,
                             20'000 + rng.below(200'000), i == 0, flat);
    }

    FILE* tsv = std::fopen((root / "truth.tsv").c_str(), "wb");
    std::map<std::pair<int, std::string>, int64_t> perDay;
    int64_t kept = 0;
    for (const auto& [app, ms, tokens] : truth.responses) {
        std::fprintf(tsv, "%s\t%" PRId64 "\t%" PRId64 "\n", appName(app), ms, tokens);
        perDay[{app, iso(ms).substr(0, 10)}] += tokens;
        ++kept;
    }
    std::fclose(tsv);
    std::printf("files=%" PRId64 " bytes=%" PRId64 " responses=%" PRId64 "\n", truth.files, truth.bytes, kept);
    for (const auto& [key, tokens] : perDay)
        std::printf("%s %s %" PRId64 "\n", appName(static_cast<App>(key.first)), key.second.c_str(), tokens);
    return 0;
}
