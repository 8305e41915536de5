#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

namespace burnboard::test {

// A private temporary folder with helpers to lay out small log trees.
class TempDir {
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& relative) const { return m_dir.filePath(relative); }
    // Writes the file (creating folders) and, when given, sets its modification time.
    QString write(const QString& relative, const QByteArray& content, const QDateTime& modified = {}) const;

private:
    QTemporaryDir m_dir;
};

} // namespace burnboard::test
