/*
 * Describes pi, whose sessions may lie in a folder named directly or below an agent folder.
 * logFolders() joins both kinds, candidates() adds the agent folders themselves, and read() keeps
 * the log folders that exist.
 */
#include "AssistantTable.h"
#include "Folders.h"

namespace burnboard::assistants {

namespace {
// $PI_CODING_AGENT_DIR, then ~/.pi/agent.
QStringList agentFolders() { return folders::homes("PI_CODING_AGENT_DIR", QStringLiteral("~/.pi/agent")); }

// A folder per working directory in sessions/; a session folder of its own holds the files
// directly.
QStringList logFolders() {
    // The session folder is taken as it stands, without /sessions appended. With it set to /s and
    // the agent folder to /p, the result is /s, /p/sessions and ~/.pi/agent/sessions, in that
    // order.
    QStringList found;
    if (const QString own = folders::fromVariable("PI_CODING_AGENT_SESSION_DIR"); !own.isEmpty())
        found << own;
    // The session variable may name the sessions folder of an agent folder, which would then be
    // listed twice.
    return folders::withoutRepeats(found + folders::eachWith(agentFolders(), QStringLiteral("/sessions")));
}
QStringList candidates() { return logFolders() + agentFolders(); }
QStringList read() { return folders::existing(logFolders()); }

constexpr const char* variables[] = {"PI_CODING_AGENT_DIR", "PI_CODING_AGENT_SESSION_DIR"};
} // namespace

constinit const Assistant pi{
    .name = u"pi",
    .shortName = u"pi",
    .explanation = QT_TRANSLATE_NOOP(
        "Assistant", "pi auto-scans its sessions in ~/.pi/agent/sessions (or $PI_CODING_AGENT_DIR and "
                     "$PI_CODING_AGENT_SESSION_DIR) for the token usage of each model call. Prompts and code are not "
                     "stored or synced."),
    .notFound = QT_TRANSLATE_NOOP("Assistant", "pi local sessions were not detected."),
    .found = QT_TRANSLATE_NOOP("Assistant", "Auto-connected to pi local sessions. No upload or file selection needed."),
    .variables = variables,
    .files = {.candidates = candidates, .logFolders = logFolders, .read = read},
    .reading = {.format = LogFormat::pi},
};

} // namespace burnboard::assistants
