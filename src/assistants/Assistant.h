#pragma once

#include <QStringList>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <span>

namespace burnboard {

// How an assistant's files are read. The readers live in src/logs; these name them.
enum class LogFormat : unsigned char {
    none,        // not a reader of log files
    claudeCode,  // JSON Lines transcripts (ClaudeCodeLogFormat); also the shape the generic parser falls back to
    codex,       // rollouts (CodexLogFormat)
    gemini,      // chats (GeminiLogFormat)
    copilot,     // session events (CopilotLogFormat)
    amp,         // threads (AmpLogFormat)
    qwen,        // sessions (QwenLogFormat)
    kimi,        // wire logs (KimiLogFormat)
    editorTasks, // the VS Code agents' tasks (ClineLogFormat)
    pi,          // sessions (PiLogFormat)
};

// Stores that keep only a running total per session (RunningTotalReader).
enum class RunningTotalStore : unsigned char { none, droidSettings, zedThreads, gooseSessions };

struct AssistantReading {
    // Log files in a format of the assistant's own.
    LogFormat format = LogFormat::none;
    // From this time (ms since the epoch) the editor tasks tell the whole input over the
    // Anthropic protocol too: 0 when the entries name their provider.
    std::int64_t wholeInputFrom = 0;
    // A member the generic parser must not count in a file of no known shape.
    QStringView genericSkips;
    // An OpenCode-shaped store: its databases (and its older storage folder when the assistant
    // reads no log files). Its events are keyed in this space, else in the assistant's name.
    bool openCodeStore = false;
    QStringView keySpace;
    RunningTotalStore runningStore = RunningTotalStore::none;
    // Read through its vendor's API with a key the user gives, not from files.
    bool throughApi = false;
};

// Where an assistant keeps its data on this computer. Each list is computed when asked, from
// the environment of that moment, folders already expanded.
struct AssistantFiles {
    // Every place that shows it is installed, in the order they are tried.
    QStringList (*candidates)() = nullptr;
    // Its canonical log folders (or files): finding one makes detection exact.
    QStringList (*logFolders)() = nullptr;
    // The existing folders and files that are read.
    QStringList (*read)() = nullptr;
    // Folders whose coming into being is worth a refresh; the log folders when not given.
    QStringList (*awaited)() = nullptr;
};

// What tells one assistant from another, all in one place: src/assistants holds one file
// each and the table of them (AssistantTable.h). Everything else iterates over the table.
struct Assistant {
    // Stored in documents, sent to servers and shown: never changes once released.
    QStringView name;
    // Where space is short (the tray, a row's summary).
    QStringView shortName;
    // What it reads and what stays here, for the settings and every event it counts; and the
    // detection's two messages. UTF-8, English: marked for translation (context "Assistant")
    // and translated where they are shown, since events keep them as data.
    const char* explanation = "";
    const char* notFound = "";
    const char* found = "";
    // The environment variables that move its files, for whoever needs a clean environment.
    std::span<const char* const> variables;
    AssistantFiles files;
    AssistantReading reading;
    // The keyring account of its API key, where released versions named it otherwise than
    // "<name in lower case, dashes for spaces>-api-key".
    QStringView keyAccount;
    // Documents written before the settings kept what is off listed only these as on.
    bool listedByFirstDocuments = false;
    // Its sample figures in demo mode; none when all are 0.
    struct Demo {
        // The user's: seed × seedTimes2 / 2 + base tokens.
        std::int64_t seedTimes2 = 0;
        std::int64_t base = 0;
        // The three made-up friends', for a day.
        std::array<std::int64_t, 3> friends{};
    } demo;
};

} // namespace burnboard
