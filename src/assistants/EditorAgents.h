#pragma once

#include <QString>
#include <QStringList>

// Agents that live in VS Code (or one of its forks) keep a folder per task in the editor's
// storage for extensions: <editor>/User/globalStorage/<extension id, lower case>/tasks.
namespace burnboard::editorAgents {

// The editors' user-data folders: $VSCODE_PORTABLE/user-data, then each product's folder
// (Code, Code - Insiders, VSCodium, Cursor, Windsurf, Code - OSS) in $XDG_CONFIG_HOME
// (default ~/.config).
QStringList editorFolders();

// `own`: folders the agent keeps outside the editor, whose tasks/ and sessions/ are read too.
QStringList logFolders(const QString& extension, const QStringList& own = {});
QStringList candidates(const QString& extension, const QStringList& own = {});
QStringList read(const QString& extension, const QStringList& own = {});

} // namespace burnboard::editorAgents
