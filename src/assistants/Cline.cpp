#include "AssistantTable.h"
#include "EditorAgents.h"
#include "Folders.h"
#include "LocalPaths.h"

namespace burnboard::assistants {

namespace {
const QString extension = QStringLiteral("saoudrizwan.claude-dev");

// Its own data folder, for its command line and newer sessions: $CLINE_DATA_DIR, else
// $CLINE_DIR/data, else ~/.cline/data.
QStringList own() {
    if (const QString data = folders::fromVariable("CLINE_DATA_DIR"); !data.isEmpty())
        return {data};
    if (const QString home = folders::fromVariable("CLINE_DIR"); !home.isEmpty())
        return {home + QStringLiteral("/data")};
    return {LocalPaths::expandHome(QStringLiteral("~/.cline/data"))};
}

QStringList logFolders() { return editorAgents::logFolders(extension, own()); }
QStringList candidates() { return editorAgents::candidates(extension, own()); }
QStringList read() { return editorAgents::read(extension, own()); }

constexpr const char* variables[] = {"XDG_CONFIG_HOME", "VSCODE_PORTABLE", "CLINE_DATA_DIR", "CLINE_DIR"};
} // namespace

constinit const Assistant cline{
    .name = u"Cline",
    .shortName = u"Cline",
    .explanation = QT_TRANSLATE_NOOP(
        "Assistant", "Cline auto-scans its task folders in VS Code's storage (and ~/.cline/data) for the token counts "
                     "of each API request. Prompts and code are not stored or synced."),
    .notFound = QT_TRANSLATE_NOOP("Assistant", "Cline tasks were not detected."),
    .found = QT_TRANSLATE_NOOP("Assistant", "Auto-connected to Cline tasks. No upload or file selection needed."),
    .variables = variables,
    .files = {.candidates = candidates, .logFolders = logFolders, .read = read},
    // Its entries name their provider, so they tell whether the input holds the cache.
    .reading = {.format = LogFormat::editorTasks},
};

} // namespace burnboard::assistants
