#include "AssistantTable.h"
#include "Folders.h"

namespace burnboard::assistants {

namespace {
// $XDG_DATA_HOME/amp, else ~/.local/share/amp.
QString dataFolder() { return folders::dataHome() + QStringLiteral("/amp"); }

// Development builds keep their threads apart.
QStringList logFolders() {
    return {dataFolder() + QStringLiteral("/threads"), dataFolder() + QStringLiteral("/threads-development")};
}
QStringList candidates() { return logFolders() << dataFolder(); }
QStringList read() { return folders::existing(logFolders()); }

constexpr const char* variables[] = {"XDG_DATA_HOME"};
} // namespace

constinit const Assistant amp{
    .name = u"Amp",
    .shortName = u"Amp",
    .explanation = QT_TRANSLATE_NOOP(
        "Assistant",
        "Amp auto-scans ~/.local/share/amp/threads (or $XDG_DATA_HOME/amp) for the usage of each answer in "
        "the threads this computer keeps. No raw logs leave this computer."),
    .notFound = QT_TRANSLATE_NOOP("Assistant", "Amp local threads were not detected."),
    .found = QT_TRANSLATE_NOOP("Assistant", "Auto-connected to Amp local threads. No upload or file selection needed."),
    .variables = variables,
    .files = {.candidates = candidates, .logFolders = logFolders, .read = read},
    .reading = {.format = LogFormat::amp},
};

} // namespace burnboard::assistants
