#include "AssistantTable.h"
#include "Folders.h"

namespace burnboard::assistants {

namespace {
// $XDG_DATA_HOME/opencode, else ~/.local/share/opencode.
QString dataFolder() { return folders::dataHome() + QStringLiteral("/opencode"); }

QStringList logFolders() {
    return {dataFolder() + QStringLiteral("/opencode.db"), dataFolder() + QStringLiteral("/storage")};
}
QStringList candidates() { return logFolders() << dataFolder(); }
QStringList awaited() { return {dataFolder()}; }

// A database named elsewhere by $OPENCODE_DB, and each release channel's own (opencode.db,
// opencode-beta.db, ...); then the older storage folder.
QStringList read() {
    return folders::databases("OPENCODE_DB", dataFolder(), {QStringLiteral("opencode*.db")}) +
           folders::existing({dataFolder() + QStringLiteral("/storage")});
}

constexpr const char* variables[] = {"XDG_DATA_HOME", "OPENCODE_DB"};
} // namespace

constinit const Assistant openCode{
    .name = u"OpenCode",
    .shortName = u"OpenCode",
    .explanation = QT_TRANSLATE_NOOP(
        "Assistant", "OpenCode auto-reads ~/.local/share/opencode/opencode.db read-only (or $OPENCODE_DB) and its "
                     "older storage folder for the token counts of each step. No raw logs leave this computer."),
    .notFound = QT_TRANSLATE_NOOP("Assistant", "OpenCode local data was not detected."),
    .found =
        QT_TRANSLATE_NOOP("Assistant", "Auto-connected to OpenCode local data. No upload or file selection needed."),
    .variables = variables,
    .files = {.candidates = candidates, .logFolders = logFolders, .read = read, .awaited = awaited},
    // Its events keep the ids they always had.
    .reading = {.openCodeStore = true, .keySpace = u"opencode"},
};

} // namespace burnboard::assistants
