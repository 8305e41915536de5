#include "PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace burnboard::PrivateFiles {

bool makeFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    QDir().mkpath(info.absolutePath());
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || QFileInfo(folder).isDir();
}

bool narrow(const QString& path, mode_t mode) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // Symbolic links are left alone: their target is not necessarily ours.
    if (::lstat(name.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    const mode_t current = st.st_mode & 07777;
    if ((current & ~mode) == 0)
        return false;
    return ::chmod(name.constData(), current & mode) == 0;
}

} // namespace burnboard::PrivateFiles
