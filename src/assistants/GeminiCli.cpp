#include "AssistantTable.h"
#include "Folders.h"
#include "LocalPaths.h"

namespace burnboard::assistants {

namespace {
// The variable stands for the home folder: the CLI's own folder is still .gemini below it.
QStringList homes() {
    QStringList found;
    if (const QString home = folders::fromVariable("GEMINI_CLI_HOME"); !home.isEmpty())
        found << home + QStringLiteral("/.gemini");
    found << LocalPaths::expandHome(QStringLiteral("~/.gemini"));
    return folders::withoutRepeats(found);
}

// Each project's chats lie in tmp/<project>/chats, sub-agents' one folder further down.
QStringList logFolders() { return folders::eachWith(homes(), QStringLiteral("/tmp")); }
QStringList candidates() { return logFolders() + homes(); }
QStringList read() { return folders::existing(logFolders()); }

constexpr const char* variables[] = {"GEMINI_CLI_HOME"};
} // namespace

constinit const Assistant geminiCli{
    .name = u"Gemini CLI",
    .shortName = u"Gemini",
    .explanation = QT_TRANSLATE_NOOP(
        "Assistant", "Gemini CLI auto-scans ~/.gemini/tmp/*/chats session files (or $GEMINI_CLI_HOME) for the token "
                     "counts of each answer. Prompts and code are not stored or synced."),
    .notFound = QT_TRANSLATE_NOOP("Assistant", "Gemini CLI local sessions were not detected."),
    .found = QT_TRANSLATE_NOOP("Assistant",
                               "Auto-connected to Gemini CLI local sessions. No upload or file selection needed."),
    .variables = variables,
    .files = {.candidates = candidates, .logFolders = logFolders, .read = read},
    .reading = {.format = LogFormat::gemini},
};

} // namespace burnboard::assistants
