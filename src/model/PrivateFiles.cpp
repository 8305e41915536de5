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
    // Every missing folder on the way is ours alone too, whatever the umask.
    QStringList missing;
    for (QString at = info.absoluteFilePath(); !at.isEmpty() && !QFileInfo(at).exists();) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString& step : missing)
        ::mkdir(QFile::encodeName(step).constData(), 0700);
    return QFileInfo(folder).isDir();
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
