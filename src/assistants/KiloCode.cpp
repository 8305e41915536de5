#include "AssistantTable.h"
#include "EditorAgents.h"
#include "Folders.h"

namespace burnboard::assistants {

// The older extension keeps task folders; Kilo Code 7 (its CLI, and the extension built on
// it) keeps an OpenCode-shaped database: $KILO_DB, else kilo.db or kilo-<channel>.db in
// $XDG_DATA_HOME/kilo. Both are read: the newer one imports old tasks with no figures, so
// nothing counts twice.
namespace {
const QString extension = QStringLiteral("kilocode.kilo-code");

// $XDG_DATA_HOME/kilo, else ~/.local/share/kilo.
QString dataFolder() { return folders::dataHome() + QStringLiteral("/kilo"); }

QStringList logFolders() { return editorAgents::logFolders(extension) << dataFolder() + QStringLiteral("/kilo.db"); }
QStringList candidates() { return editorAgents::candidates(extension) << dataFolder(); }
QStringList awaited() { return editorAgents::logFolders(extension) << dataFolder(); }
QStringList read() {
    return editorAgents::read(extension) +
           folders::databases("KILO_DB", dataFolder(), {QStringLiteral("kilo.db"), QStringLiteral("kilo-*.db")});
}

constexpr const char* variables[] = {"XDG_CONFIG_HOME", "VSCODE_PORTABLE", "XDG_DATA_HOME", "KILO_DB"};
} // namespace

constinit const Assistant kiloCode{
    .name = u"Kilo Code",
    .shortName = u"Kilo",
    .explanation = QT_TRANSLATE_NOOP(
        "Assistant", "Kilo Code auto-scans its task folders in VS Code's storage, and Kilo Code 7's database "
                     "(~/.local/share/kilo), for the token counts of each API request. Prompts and code are not "
                     "stored or synced."),
    .notFound = QT_TRANSLATE_NOOP("Assistant", "Kilo Code tasks were not detected."),
    .found = QT_TRANSLATE_NOOP("Assistant", "Auto-connected to Kilo Code tasks. No upload or file selection needed."),
    .variables = variables,
    .files = {.candidates = candidates, .logFolders = logFolders, .read = read, .awaited = awaited},
    // Kilo Code 4.119 (2025-11-12) made the input whole over the Anthropic protocol too.
    .reading = {.format = LogFormat::editorTasks, .wholeInputFrom = 1'762'905'600'000, .openCodeStore = true},
};

} // namespace burnboard::assistants
