/*
 * Describes Copilot CLI, which can leave usage in two places: session folders below its home, and
 * trace exports. logFolders() names the session folders alone, while read() adds the traces and
 * then keeps what exists. Both start from homes(), so a folder named by the variable comes before
 * ~/.copilot and doesn't hide it.
 */
#include "AssistantTable.h"
#include "Folders.h"

namespace burnboard::assistants {

namespace {
// The variable takes the place of ~/.copilot itself.
QStringList homes() { return folders::homes("COPILOT_HOME", QStringLiteral("~/.copilot")); }

QStringList logFolders() { return folders::eachWith(homes(), QStringLiteral("/session-state")); }
QStringList candidates() { return logFolders() + homes(); }

// The trace export writes JSON Lines where its variable says; people keep them in otel/.
QStringList read() {
    QStringList paths = logFolders() + folders::eachWith(homes(), QStringLiteral("/otel"));
    // The path may be a file as well as a folder, since the check for existence accepts both. A
    // relative value comes back empty from fromVariable() and is skipped.
    if (const QString traces = folders::fromVariable("COPILOT_OTEL_FILE_EXPORTER_PATH"); !traces.isEmpty())
        paths << traces;
    // Repeats are dropped by comparing whole paths, so a variable that names an otel folder
    // already listed adds nothing.
    return folders::existing(folders::withoutRepeats(paths));
}

constexpr const char* variables[] = {"COPILOT_HOME", "COPILOT_OTEL_FILE_EXPORTER_PATH"};
} // namespace

constinit const Assistant copilotCli{
    .name = u"Copilot CLI",
    .shortName = u"Copilot",
    .explanation = QT_TRANSLATE_NOOP(
        "Assistant", "Copilot CLI auto-scans ~/.copilot/session-state (or $COPILOT_HOME) for the usage records of each "
                     "model call, and its trace export where enabled. Prompts and code are not stored or synced."),
    .notFound = QT_TRANSLATE_NOOP("Assistant", "Copilot CLI local sessions were not detected."),
    .found = QT_TRANSLATE_NOOP("Assistant",
                               "Auto-connected to Copilot CLI local sessions. No upload or file selection needed."),
    .variables = variables,
    .files = {.candidates = candidates, .logFolders = logFolders, .read = read},
    .reading = {.format = LogFormat::copilot},
};

} // namespace burnboard::assistants
