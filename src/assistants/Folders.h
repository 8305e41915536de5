#pragma once

#include <QString>
#include <QStringList>

// Small rules the descriptions compose their folders from.
namespace burnboard::folders {

// Each path once, in order; empty ones left out.
QStringList withoutRepeats(const QStringList& paths);
// Each folder with `suffix` appended.
QStringList eachWith(const QStringList& folders, const QString& suffix);
// Those that exist.
QStringList existing(const QStringList& paths);
// A folder named by an environment variable: absolute, "~/" allowed; anything else is not one.
QString fromVariable(const char* variable);
// The folder a variable names, then the usual one ("~/" allowed).
QStringList homes(const char* variable, const QString& usual);
// $XDG_DATA_HOME, else ~/.local/share.
QString dataHome();
// A database a variable names (relative names lie within `folder`), unless it names one in
// memory; then those in `folder` matching `patterns`, by name. Only those that exist.
QStringList databases(const char* variable, const QString& folder, const QStringList& patterns);

} // namespace burnboard::folders
