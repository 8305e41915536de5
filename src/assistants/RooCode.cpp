/*
 * Describes Roo Code, which keeps its tasks in the editors' storage. The path functions pass the
 * extension's id on to editorAgents and name no folders of its own, so no sessions folders are
 * looked for.
 */
#include "AssistantTable.h"
#include "EditorAgents.h"

namespace burnboard::assistants {

namespace {
// The id is a folder name in the paths, so it must match the folder on disk, case included.
const QString extension = QStringLiteral("rooveterinaryinc.roo-cline");

QStringList logFolders() { return editorAgents::logFolders(extension); }
QStringList candidates() { return editorAgents::candidates(extension); }
QStringList read() { return editorAgents::read(extension); }

// editorAgents::editorFolders() reads both of these.
constexpr const char* variables[] = {"XDG_CONFIG_HOME", "VSCODE_PORTABLE"};
} // namespace

// wholeInputFrom is in milliseconds since 1970: 20'393 days of 86'400'000 each, which is midnight
// UTC on the day given below.
constinit const Assistant rooCode{
    .name = u"Roo Code",
    .shortName = u"Roo",
    .explanation = QT_TRANSLATE_NOOP(
        "Assistant", "Roo Code auto-scans its task folders in VS Code's storage for the token counts of each API "
                     "request. Prompts and code are not stored or synced."),
    .notFound = QT_TRANSLATE_NOOP("Assistant", "Roo Code tasks were not detected."),
    .found = QT_TRANSLATE_NOOP("Assistant", "Auto-connected to Roo Code tasks. No upload or file selection needed."),
    .variables = variables,
    .files = {.candidates = candidates, .logFolders = logFolders, .read = read},
    // Roo Code 3.29.5 (2025-11-01) made the input whole over the Anthropic protocol too.
    .reading = {.format = LogFormat::editorTasks, .wholeInputFrom = 1'761'955'200'000},
};

} // namespace burnboard::assistants
