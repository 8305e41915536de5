/*
 * Describes Goose, which keeps its sessions below a single data folder. dataFolder() picks that
 * folder and the other functions build on it. The sessions hold running totals, so a runningStore
 * is named in place of a log format.
 */
#include "AssistantTable.h"
#include "Folders.h"

namespace burnboard::assistants {

namespace {
// $GOOSE_PATH_ROOT/data, else $XDG_DATA_HOME/goose (default ~/.local/share/goose).
QString dataFolder() {
    // The root replaces the usual place and is not added to it: with /g the sessions are looked
    // for in /g/data/sessions alone, even if ~/.local/share/goose exists.
    if (const QString root = folders::fromVariable("GOOSE_PATH_ROOT"); !root.isEmpty())
        return root + QStringLiteral("/data");
    return folders::dataHome() + QStringLiteral("/goose");
}

QStringList logFolders() { return {dataFolder() + QStringLiteral("/sessions")}; }
QStringList candidates() { return logFolders() << dataFolder(); }
QStringList read() { return folders::existing(logFolders()); }

// XDG_DATA_HOME belongs here although this code never names it elsewhere: folders::dataHome()
// reads it.
constexpr const char* variables[] = {"GOOSE_PATH_ROOT", "XDG_DATA_HOME"};
} // namespace

constinit const Assistant goose{
    .name = u"Goose",
    .shortName = u"Goose",
    .explanation = QT_TRANSLATE_NOOP(
        "Assistant", "Goose auto-scans its sessions database (~/.local/share/goose/sessions, or $GOOSE_PATH_ROOT) for "
                     "each session's running token count, and counts what it grew by. No raw logs leave this "
                     "computer."),
    .notFound = QT_TRANSLATE_NOOP("Assistant", "Goose local sessions were not detected."),
    .found =
        QT_TRANSLATE_NOOP("Assistant", "Auto-connected to Goose local sessions. No upload or file selection needed."),
    .variables = variables,
    .files = {.candidates = candidates, .logFolders = logFolders, .read = read},
    .reading = {.runningStore = RunningTotalStore::gooseSessions},
};

} // namespace burnboard::assistants
