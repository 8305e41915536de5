/*
 * Describes one assistant for the table: where its thread data may lie, which database is read,
 * and the texts shown for it. The paths build on each other: data folders give thread folders, and
 * these give the database files, of which just the existing ones are read.
 */
#include "AssistantTable.h"
#include "Folders.h"
#include "LocalPaths.h"

namespace burnboard::assistants {

namespace {
// $XDG_DATA_HOME/zed (default ~/.local/share/zed), then the Flatpak's.
QStringList dataFolders() {
    // With XDG_DATA_HOME set to the Flatpak's own data folder both entries name one path, and it
    // must not be listed twice.
    return folders::withoutRepeats({folders::dataHome() + QStringLiteral("/zed"),
                                    LocalPaths::expandHome(QStringLiteral("~/.var/app/dev.zed.Zed/data/zed"))});
}

QStringList logFolders() { return folders::eachWith(dataFolders(), QStringLiteral("/threads")); }
QStringList candidates() { return logFolders() + dataFolders(); }
// Its threads database.
QStringList read() { return folders::existing(folders::eachWith(logFolders(), QStringLiteral("/threads.db"))); }

constexpr const char* variables[] = {"XDG_DATA_HOME"};
} // namespace

// constinit needs a constant initializer, so the entry holds the functions themselves, and paths
// are worked out when they are called.
constinit const Assistant zed{
    .name = u"Zed",
    .shortName = u"Zed",
    .explanation = QT_TRANSLATE_NOOP(
        "Assistant", "Zed auto-scans its agent threads database (~/.local/share/zed/threads) for each thread's running "
                     "token count, and counts what it grew by. Prompts and code are not stored or synced."),
    .notFound = QT_TRANSLATE_NOOP("Assistant", "Zed agent threads were not detected."),
    .found =
        QT_TRANSLATE_NOOP("Assistant", "Auto-connected to Zed's agent threads. No upload or file selection needed."),
    .variables = variables,
    .files = {.candidates = candidates, .logFolders = logFolders, .read = read},
    .reading = {.runningStore = RunningTotalStore::zedThreads},
};

} // namespace burnboard::assistants
