#include "LocalStore.h"

#include "StateWriter.h"
#include "model/DecodingError.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <fcntl.h>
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
} // namespace

QString LocalStore::defaultFolder() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Burnboard");
}

LocalStore::LocalStore(QString folder, LogSink log)
    : m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder)), m_log(std::move(log)) {
    QDir().mkpath(m_folder); // a failure shows up on the first save
    m_filePath = m_folder + QStringLiteral("/state.json");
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

void LocalStore::save(const AppData& data) {
    if (m_unreadableOnDisk) {
        QString error;
        if (!setAsideUnreadableFile(error)) {
            m_log(saveMessage + error);
            return;
        }
        m_unreadableOnDisk = false;
    }
    QSaveFile file(m_filePath);
    // QSaveFile writes a temporary file in the same folder, syncs it and renames it over the old one.
    if (!file.open(QIODevice::WriteOnly)) {
        m_log(saveMessage + file.errorString());
        return;
    }
    const QByteArray bytes = encode(data);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        m_log(saveMessage + file.errorString());
        return;
    }
    syncFolder(m_folder);
}

} // namespace burnboard
