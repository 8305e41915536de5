/*
 * Describes Factory Droid, whose folders are fixed below the home folder, with no variable to move
 * them. Its sessions hold running totals, so the description names a runningStore in place of a
 * log format.
 */
#include "AssistantTable.h"
#include "Folders.h"
#include "LocalPaths.h"

namespace burnboard::assistants {

namespace {
QStringList logFolders() { return {LocalPaths::expandHome(QStringLiteral("~/.factory/sessions"))}; }
// logFolders() returns a fresh list, so appending here leaves what the other callers get
// unchanged. The parent folder is a candidate but is not read.
QStringList candidates() { return logFolders() << LocalPaths::expandHome(QStringLiteral("~/.factory")); }
QStringList read() { return folders::existing(logFolders()); }
} // namespace

constinit const Assistant factoryDroid{
    .name = u"Factory Droid",
    .shortName = u"Droid",
    .explanation = QT_TRANSLATE_NOOP(
        "Assistant", "Factory Droid auto-scans the session settings under ~/.factory/sessions for each session's "
                     "running token count, and counts what it grew by. No raw logs leave this computer."),
    .notFound = QT_TRANSLATE_NOOP("Assistant", "Factory Droid local sessions were not detected."),
    .found = QT_TRANSLATE_NOOP("Assistant",
                               "Auto-connected to Factory Droid local sessions. No upload or file selection needed."),
    .files = {.candidates = candidates, .logFolders = logFolders, .read = read},
    .reading = {.runningStore = RunningTotalStore::droidSettings},
};

} // namespace burnboard::assistants
