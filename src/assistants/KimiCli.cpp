/*
 * Describes Kimi CLI, whose sessions lie below one or two homes. homes() decides where to look,
 * logFolders() adds the sessions folder to each, and read() keeps those that exist.
 */
#include "AssistantTable.h"
#include "Folders.h"

namespace burnboard::assistants {

namespace {
// $KIMI_SHARE_DIR, then ~/.kimi.
QStringList homes() { return folders::homes("KIMI_SHARE_DIR", QStringLiteral("~/.kimi")); }

// With KIMI_SHARE_DIR=/k this gives /k/sessions and then ~/.kimi/sessions, so older sessions in
// the usual place are still found. If the variable names ~/.kimi itself, homes() has already
// merged the two.
QStringList logFolders() { return folders::eachWith(homes(), QStringLiteral("/sessions")); }
QStringList candidates() { return logFolders() + homes(); }
QStringList read() { return folders::existing(logFolders()); }

constexpr const char* variables[] = {"KIMI_SHARE_DIR"};
} // namespace

constinit const Assistant kimiCli{
    .name = u"Kimi CLI",
    .shortName = u"Kimi",
    .explanation = QT_TRANSLATE_NOOP(
        "Assistant", "Kimi CLI auto-scans the wire.jsonl files of ~/.kimi/sessions (or $KIMI_SHARE_DIR) for the token "
                     "usage of each step. No raw logs leave this computer."),
    .notFound = QT_TRANSLATE_NOOP("Assistant", "Kimi CLI local sessions were not detected."),
    .found = QT_TRANSLATE_NOOP("Assistant",
                               "Auto-connected to Kimi CLI local sessions. No upload or file selection needed."),
    .variables = variables,
    .files = {.candidates = candidates, .logFolders = logFolders, .read = read},
    .reading = {.format = LogFormat::kimi},
};

} // namespace burnboard::assistants
