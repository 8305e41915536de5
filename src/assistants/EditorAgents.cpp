/*
 * Builds the paths where agents inside VS Code and its forks keep their tasks. The editors'
 * folders come first, the extension's storage is appended to each, and tasks/ to that; folders the
 * agent keeps elsewhere follow. The lists are plain guesses until read() filters them by what
 * exists.
 */
#include "EditorAgents.h"

#include "Folders.h"
#include "LocalPaths.h"

namespace burnboard::editorAgents {

namespace {
QStringList storageFolders(const QString& extension) {
    return folders::eachWith(editorFolders(), QStringLiteral("/User/globalStorage/") + extension);
}
} // namespace

QStringList editorFolders() {
    QStringList found;
    if (const QString portable = folders::fromVariable("VSCODE_PORTABLE"); !portable.isEmpty())
        found << portable + QStringLiteral("/user-data");
    QString config = folders::fromVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = LocalPaths::expandHome(QStringLiteral("~/.config"));
    // With no variables set and the home folder /home/u, "Code" gives /home/u/.config/Code, and
    // its tasks lie in User/globalStorage/<extension>/tasks below that.
    for (const char* product : {"Code", "Code - Insiders", "VSCodium", "Cursor", "Windsurf", "Code - OSS"})
        found << config + QLatin1Char('/') + QLatin1String(product);
    return folders::withoutRepeats(found);
}

// A task's folder lies in tasks/; newer Cline sessions in sessions/ of its own folder.
QStringList logFolders(const QString& extension, const QStringList& own) {
    QStringList found = folders::eachWith(storageFolders(extension), QStringLiteral("/tasks"));
    for (const QString& folder : own)
        found << folder + QStringLiteral("/tasks") << folder + QStringLiteral("/sessions");
    return folders::withoutRepeats(found);
}

// Runs from the most specific folders to the broadest, with the agent's own last.
QStringList candidates(const QString& extension, const QStringList& own) {
    return logFolders(extension, own) + storageFolders(extension) + own;
}

QStringList read(const QString& extension, const QStringList& own) {
    return folders::existing(logFolders(extension, own));
}

} // namespace burnboard::editorAgents
