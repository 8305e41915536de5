/*
 * Describes Claude Code to the table: the functions build paths from the configuration folders,
 * and the constant at the end passes them on as function pointers. The environment is read again
 * at each call, so a changed variable shows in the next result. Nothing touches the disk until
 * read() drops the folders that don't exist.
 */
#include "AssistantTable.h"
#include "Folders.h"
#include "LocalPaths.h"

#include <QDir>

namespace burnboard::assistants {

namespace {
// Each entry of $CLAUDE_CONFIG_DIR (a comma-separated list), then ~/.config/claude and ~/.claude.
QStringList configFolders() {
    QStringList found;
    // An unset variable still splits into one empty entry, which the check below drops. With "~/a,
    // /b/,c" the list gets a under the home folder and /b, while c is relative and left out.
    for (const QString& entry : qEnvironmentVariable("CLAUDE_CONFIG_DIR").split(QLatin1Char(','))) {
        const QString folder = LocalPaths::expandHome(entry.trimmed());
        if (!folder.isEmpty() && !QDir::isRelativePath(folder))
            found << QDir::cleanPath(folder);
    }
    found << LocalPaths::expandHome(QStringLiteral("~/.config/claude"))
          << LocalPaths::expandHome(QStringLiteral("~/.claude"));
    // A variable that names ~/.claude would otherwise list that folder twice.
    return folders::withoutRepeats(found);
}

QStringList logFolders() { return folders::eachWith(configFolders(), QStringLiteral("/projects")); }
QStringList candidates() { return logFolders() + configFolders(); }
QStringList read() { return folders::existing(logFolders()); }

constexpr const char* variables[] = {"CLAUDE_CONFIG_DIR"};
} // namespace

constinit const Assistant claudeCode{
    .name = u"Claude Code",
    .shortName = u"Claude",
    .explanation = QT_TRANSLATE_NOOP(
        "Assistant", "Claude Code auto-scans ~/.claude/projects on this computer for explicit token fields. Prompts, "
                     "file names, code, and raw logs are not stored or synced."),
    .notFound = QT_TRANSLATE_NOOP("Assistant", "Claude Code local project logs were not detected."),
    .found =
        QT_TRANSLATE_NOOP("Assistant", "Auto-connected to Claude Code local logs. No upload or file selection needed."),
    .variables = variables,
    .files = {.candidates = candidates, .logFolders = logFolders, .read = read},
    .reading = {.format = LogFormat::claudeCode},
    .listedByFirstDocuments = true,
    .demo = {.seedTimes2 = 6, .base = 42900, .friends = {83100, 22400, 40200}},
};

} // namespace burnboard::assistants
