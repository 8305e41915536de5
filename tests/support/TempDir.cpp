#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace burnboard::test {

TempDir::TempDir() {
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

QString TempDir::write(const QString& relative, const QByteArray& content, const QDateTime& modified) const {
    const QString full = m_dir.filePath(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        throw std::runtime_error("cannot write a test file");
    file.close();
    if (modified.isValid()) {
        QFile touched(full);
        if (!touched.open(QIODevice::ReadWrite) || !touched.setFileTime(modified, QFileDevice::FileModificationTime))
            throw std::runtime_error("cannot set a test file's time");
    }
    return full;
}

} // namespace burnboard::test
