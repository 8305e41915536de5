#include "LocalStore.h"

#include "StateWriter.h"
#include "model/DecodingError.h"
#include "model/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace burnboard {

namespace {
const QString decodeMessage = QStringLiteral("Burnboard: failed to decode local state: ");
const QString saveMessage = QStringLiteral("Burnboard: failed to save local state: ");

// Makes a completed rename survive a power cut.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
// Writes every byte or reports why not. A short write (a full disk, a size limit) is a
// failure: the half-written file must never replace the old one.
bool writeAll(int fd, const QByteArray& bytes, QString& error) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

// Temporary files of our own saves: the state file's name and six random characters.
bool isLeftoverSave(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^state\\.json\\.[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}
} // namespace

QString LocalStore::defaultFolder() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Burnboard");
}

LocalStore::LocalStore(QString folder, LogSink log)
    : m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder)), m_log(std::move(log)) {
    PrivateFiles::makeFolder(m_folder); // a failure shows up on the first save
    m_filePath = m_folder + QStringLiteral("/state.json");
    removeLeftoverSaves();
    narrowRights();
}

void LocalStore::narrowRights() {
    // The state holds the user's id, their only credential: nobody else may read it. Folders
    // and files from older versions, or made under another umask, are narrowed once.
    bool narrowed = PrivateFiles::narrow(m_folder, 0700);
    const QDir folder(m_folder);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        narrowed = PrivateFiles::narrow(folder.filePath(name), 0600) || narrowed;
    if (narrowed)
        m_log(QStringLiteral("Burnboard: the state folder %1 and its files are now readable by their owner only")
                  .arg(m_folder));
}

void LocalStore::removeLeftoverSaves() {
    // A save killed between creating its temporary file and the rename leaves it behind.
    const QDir folder(m_folder);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (isLeftoverSave(name))
            QFile::remove(folder.filePath(name));
    }
}

AppData LocalStore::load() {
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        // No file yet is the normal first start; a file we may not read must not be replaced.
        m_unreadableOnDisk = file.exists();
        return AppData::empty();
    }
    const QByteArray bytes = file.readAll();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    try {
        if (parseError.error != QJsonParseError::NoError)
            throw DecodingError(parseError.errorString());
        AppData data = appDataFromJson(document.isObject() ? QJsonValue(document.object()) : QJsonValue());
        m_unreadableOnDisk = false;
        return data;
    } catch (const DecodingError& error) {
        m_log(decodeMessage + error.description());
        m_unreadableOnDisk = true;
        return AppData::empty();
    }
}

QByteArray LocalStore::encode(const AppData& data) { return encodeState(data); }

std::optional<AppData> LocalStore::peek(const QString& folder) {
    // No leftover saves removed, no rights changed: the app may be writing one this moment.
    QFile file(folder + QStringLiteral("/state.json"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    try {
        return appDataFromJson(document.object());
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

bool LocalStore::setAsideUnreadableFile(QString& error) {
    if (!QFile::exists(m_filePath))
        return true;
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = m_filePath + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFile::exists(target); ++n)
        target = m_filePath + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    QFile file(m_filePath);
    if (!file.rename(target)) {
        error = QStringLiteral("could not move the unreadable state file aside: ") + file.errorString();
        return false;
    }
    return true;
}

bool LocalStore::save(const AppData& data) {
    if (m_unreadableOnDisk) {
        QString error;
        if (!setAsideUnreadableFile(error)) {
            m_log(saveMessage + error);
            return false;
        }
        m_unreadableOnDisk = false;
    }
    // A temporary file in the same folder, synced, then renamed over the old one.
    QByteArray temporary = QFile::encodeName(m_filePath) + QByteArrayLiteral(".XXXXXX");
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        m_log(saveMessage + QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ::fchmod(fd, 0600); // what mkostemp makes; said here because the file holds the user's id
    QString error;
    bool written = writeAll(fd, encode(data), error);
    if (written && ::fsync(fd) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        written = false;
    }
    if (::close(fd) != 0 && written) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        written = false;
    }
    if (written && ::rename(temporary.constData(), QFile::encodeName(m_filePath).constData()) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        written = false;
    }
    if (!written) {
        ::unlink(temporary.constData());
        m_log(saveMessage + error);
        return false;
    }
    syncFolder(m_folder);
    return true;
}

} // namespace burnboard
