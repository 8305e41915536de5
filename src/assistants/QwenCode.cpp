/*
 * Describes Qwen Code, whose chats may lie in a runtime folder or in the older and newer places
 * below its homes. logFolders() gathers them all, so chats from before a move are still found.
 * read() then keeps the folders that exist.
 */
#include "AssistantTable.h"
#include "Folders.h"

namespace burnboard::assistants {

namespace {
// $QWEN_HOME, then ~/.qwen.
QStringList homes() { return folders::homes("QWEN_HOME", QStringLiteral("~/.qwen")); }

// Sessions lie in projects/<folder>/chats (a runtime folder of their own may hold them
// instead); the first versions wrote tmp/<hash>/chats.
QStringList logFolders() {
    QStringList found;
    // Only projects is looked for in the runtime folder, since tmp belongs to the homes.
    if (const QString runtime = folders::fromVariable("QWEN_RUNTIME_DIR"); !runtime.isEmpty())
        found << runtime + QStringLiteral("/projects");
    for (const QString& home : homes())
        found << home + QStringLiteral("/projects") << home + QStringLiteral("/tmp");
    // The runtime folder may be the same as one of the homes. With both variables set to /q,
    // /q/projects comes up twice and is kept once, ahead of /q/tmp.
    return folders::withoutRepeats(found);
}
QStringList candidates() { return logFolders() + homes(); }
QStringList read() { return folders::existing(logFolders()); }

constexpr const char* variables[] = {"QWEN_HOME", "QWEN_RUNTIME_DIR"};
} // namespace

constinit const Assistant qwenCode{
    .name = u"Qwen Code",
    .shortName = u"Qwen",
    .explanation = QT_TRANSLATE_NOOP(
        "Assistant", "Qwen Code auto-scans the chats under ~/.qwen (or $QWEN_HOME and $QWEN_RUNTIME_DIR) for the token "
                     "counts of each model call. Prompts and code are not stored or synced."),
    .notFound = QT_TRANSLATE_NOOP("Assistant", "Qwen Code local sessions were not detected."),
    .found = QT_TRANSLATE_NOOP("Assistant",
                               "Auto-connected to Qwen Code local sessions. No upload or file selection needed."),
    .variables = variables,
    .files = {.candidates = candidates, .logFolders = logFolders, .read = read},
    .reading = {.format = LogFormat::qwen},
};

} // namespace burnboard::assistants
