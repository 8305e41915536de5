#pragma once

#include <QLockFile>
#include <QObject>

#include <memory>

class QLocalServer;

namespace burnboard {

// One running app per state folder: the first launch holds a lock beside the state file
// and listens on a local socket; a later launch tells it to show its window and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& stateFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True for the first launch; false after a running one has been asked to show itself,
    // or to open `link` when one is given (or could not be reached).
    bool claim(const QString& link = {});

signals:
    void showRequested();
    void linkReceived(const QString& link);

private:
    QString m_socketName;
    QString m_lockPath;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace burnboard
