#pragma once

#include <QString>

namespace burnboard::LocalPaths {

// "~/x" with the user's home folder (from $HOME) in place of "~".
QString expandHome(const QString& path);
// Where desktop apps keep their data on this platform: $XDG_CONFIG_HOME (default ~/.config) + name.
QString applicationSupport(const QString& name);
// Something is there (a file or a folder, symbolic links followed).
bool exists(const QString& path);

} // namespace burnboard::LocalPaths
