#pragma once

#include <QString>

#include <sys/types.h>

// Files that hold credentials (user ids, the server's secret): readable by their owner only,
// whatever the umask.
namespace burnboard::PrivateFiles {

// Creates `folder` (and any missing parents, as the umask says); the folder itself is 0700.
bool makeFolder(const QString& folder);
// Takes from `path` whatever `mode` does not grant; true when its rights were wider.
bool narrow(const QString& path, mode_t mode);

} // namespace burnboard::PrivateFiles
