#pragma once

#include "SystemLog.h"
#include "model/AppData.h"

#include <QString>

namespace burnboard {

// Keeps the application document in one JSON file, written atomically and durably.
// Neither load nor save fails towards the caller; problems go to the system log.
class LocalStore {
public:
    // `folder` defaults to $XDG_DATA_HOME/Burnboard (~/.local/share/Burnboard); it is created
    // here, and it and its files are kept to their owner (0700 and 0600).
    explicit LocalStore(QString folder = {}, LogSink log = writeToSystemLog);

    const QString& filePath() const { return m_filePath; }

    // The stored document, or AppData::empty() when there is none or it cannot be read.
    AppData load();
    // True when the document is on disk.
    bool save(const AppData& data);
    // The last load found a file it could not read: the next save sets it aside first.
    bool foundUnreadable() const { return m_unreadableOnDisk; }

    static QString defaultFolder();
    static QByteArray encode(const AppData& data);
    // For a reader beside the running app (the report, the status line): the document in
    // `folder` as it is, touching nothing there; none when there is none or it cannot be read.
    static std::optional<AppData> peek(const QString& folder);

private:
    bool setAsideUnreadableFile(QString& error);
    void removeLeftoverSaves();
    void narrowRights();

    QString m_folder;
    QString m_filePath;
    LogSink m_log;
    // A file that could not be read is moved aside before anything replaces it.
    bool m_unreadableOnDisk = false;
};

} // namespace burnboard
