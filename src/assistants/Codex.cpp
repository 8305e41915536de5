/*
 * Describes Codex, whose logs may lie in two folders below each home. The path functions start
 * from homes() and differ in how much they take in: logFolders() names the sessions folders,
 * awaited() adds the archived ones, and read() returns what is there now. The constant at the end
 * ties them to the log format.
 */
#include "AssistantTable.h"
#include "Folders.h"
#include "LocalPaths.h"

namespace burnboard::assistants {

namespace {
// $CODEX_HOME, then ~/.codex.
QStringList homes() { return folders::homes("CODEX_HOME", QStringLiteral("~/.codex")); }

QStringList logFolders() { return folders::eachWith(homes(), QStringLiteral("/sessions")); }

// Goes wider than the log folders: the homes themselves and two OpenAI configuration folders are
// listed too, whether or not they exist.
QStringList candidates() {
    QStringList paths;
    for (const QString& home : homes())
        paths << home + QStringLiteral("/sessions") << home;
    return paths << LocalPaths::expandHome(QStringLiteral("~/.config/openai"))
                 << LocalPaths::applicationSupport(QStringLiteral("OpenAI"));
}

// Unlike read(), this keeps folders that don't exist yet.
QStringList awaited() {
    QStringList found;
    for (const QString& home : homes())
        found << home + QStringLiteral("/sessions") << home + QStringLiteral("/archived_sessions");
    return found;
}

// The choice is made for each home on its own. If /a holds just archived_sessions, that folder is
// returned; if ~/.codex exists with neither subfolder, ~/.codex itself is; a home that doesn't
// exist adds nothing.
QStringList read() {
    QStringList paths;
    for (const QString& home : homes()) {
        // Archived sessions were moved out of the sessions folder and still count.
        const QStringList logs =
            folders::existing({home + QStringLiteral("/sessions"), home + QStringLiteral("/archived_sessions")});
        if (!logs.isEmpty())
            paths << logs;
        else if (LocalPaths::exists(home))
            paths << home;
    }
    return paths;
}

constexpr const char* variables[] = {"CODEX_HOME"};
} // namespace

constinit const Assistant codex{
    .name = u"Codex",
    .shortName = u"Codex",
    .explanation = QT_TRANSLATE_NOOP(
        "Assistant", "Codex auto-scans local ~/.codex/sessions logs for explicit token usage events. No raw logs leave "
                     "this computer."),
    .notFound = QT_TRANSLATE_NOOP("Assistant", "Codex local sessions were not detected."),
    .found =
        QT_TRANSLATE_NOOP("Assistant", "Auto-connected to Codex local sessions. No upload or file selection needed."),
    .variables = variables,
    .files = {.candidates = candidates, .logFolders = logFolders, .read = read, .awaited = awaited},
    // Each session's running total is written beside every turn's own figures: a file the
    // generic parser reads must not count the running totals too.
    .reading = {.format = LogFormat::codex, .genericSkips = u"total_token_usage"},
    .keyAccount = u"codex-openai-api-key",
    .listedByFirstDocuments = true,
    .demo = {.seedTimes2 = 1, .base = 9700, .friends = {7700, 14500, 31800}},
};

} // namespace burnboard::assistants
