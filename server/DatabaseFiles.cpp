#include "DatabaseFiles.h"

#include "model/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace burnboard::server {

namespace {

const char* const suffixes[] = {"", "-wal", "-shm", "-journal"};

bool holdsOnlyTheDatabase(const QString& folder, const QString& databaseName) {
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        bool ours = false;
        for (const char* suffix : suffixes)
            ours = ours || name == databaseName + QLatin1String(suffix);
        if (!ours)
            return false;
    }
    return true;
}

// The folder and every missing one above it, the owner's alone whatever the umask: they lead
// to nothing but the database.
void makePrivateFolders(const QString& folder) {
    QStringList missing;
    for (QString at = folder; !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString& step : missing)
        ::mkdir(QFile::encodeName(step).constData(), 0700);
}

} // namespace

void keepDatabasePrivate(const std::string& databasePath) {
    const QFileInfo database(QString::fromStdString(databasePath));
    const QString folder = database.absolutePath();
    bool narrowed = false;
    if (!QFileInfo(folder).isDir())
        makePrivateFolders(folder);
    else if (holdsOnlyTheDatabase(folder, database.fileName()))
        narrowed = PrivateFiles::narrow(folder, 0700);
    for (const char* suffix : suffixes)
        narrowed = PrivateFiles::narrow(database.absoluteFilePath() + QLatin1String(suffix), 0600) || narrowed;
    // Made here rather than by SQLite, whose files follow the umask. A symbolic link is not
    // followed: its target is not necessarily ours to narrow.
    const int fd = ::open(QFile::encodeName(database.absoluteFilePath()).constData(),
                          O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    if (narrowed)
        std::fprintf(stderr, "burnboard-server: the database in %s is now readable by its owner only\n",
                     QFile::encodeName(folder).constData());
}

} // namespace burnboard::server
