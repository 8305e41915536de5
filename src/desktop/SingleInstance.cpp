#include "SingleInstance.h"

#include "model/PrivateFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace burnboard {

namespace {

// The longest message a launch sends: an invite link and its prefix.
constexpr qint64 maxMessage = 4096;

QString socketNameFor(const QString& stateFolder) {
    // A short name (socket paths are limited) that differs per state folder.
    const QByteArray digest =
        QCryptographicHash::hash(QDir(stateFolder).absolutePath().toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    return runtime + QStringLiteral("/burnboard-") + QString::fromLatin1(digest);
}

} // namespace

SingleInstance::SingleInstance(const QString& stateFolder, QObject* parent)
    : QObject(parent), m_socketName(socketNameFor(stateFolder)),
      m_lockPath(stateFolder + QStringLiteral("/burnboard.lock")), m_lock(m_lockPath) {
    PrivateFiles::makeFolder(stateFolder);
    m_lock.setStaleLockTime(0); // a lock of a process that died is taken over
}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
}

bool SingleInstance::claim(const QString& link) {
    if (m_lock.tryLock(0)) {
        PrivateFiles::narrow(m_lockPath, 0600);
        QLocalServer::removeServer(m_socketName); // left by a process that died
        m_server = std::make_unique<QLocalServer>();
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        m_server->listen(m_socketName);
        connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* peer = m_server->nextPendingConnection()) {
                connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
                connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                    // One line: "show", or "open " and a link. Anything longer is no launch of ours.
                    while (peer->canReadLine()) {
                        const QByteArray line = peer->readLine(maxMessage).trimmed();
                        if (line == "show")
                            emit showRequested();
                        else if (line.startsWith("open "))
                            emit linkReceived(QString::fromUtf8(line.mid(5)));
                    }
                    if (peer->bytesAvailable() > maxMessage)
                        peer->abort();
                });
            }
        });
        return true;
    }
    // The running one may still be starting: give it a moment to listen.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 3000) {
        QLocalSocket socket;
        socket.connectToServer(m_socketName);
        if (socket.waitForConnected(500)) {
            // A link is one line; line breaks in it cannot make a second message.
            QString oneLine = link;
            oneLine.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
            socket.write(link.isEmpty() ? QByteArray("show\n")
                                        : "open " + oneLine.toUtf8().left(maxMessage - 8) + "\n");
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return false;
        }
        QThread::msleep(50);
    }
    return false;
}

} // namespace burnboard
