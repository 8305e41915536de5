#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace burnboard::test {

class TestDatabase;

// The real burnboard-server on a free loopback port, with a database of its own unless given
// one (a file path or a PostgreSQL URI).
class ServerProcess {
public:
    // "{port}" in a flag is the port it is given. `wrapper` runs the server (a tracer that
    // injects faults, say); `errorFile` takes what it
    // writes to standard error instead of the test's own.
    explicit ServerProcess(QString database = {}, QStringList flags = {}, QStringList wrapper = {},
                           QString errorFile = {});
    ~ServerProcess();

    void start();     // again after a stop: on the same port when it can
    void kill();      // SIGKILL, as a crash would
    void terminate(); // SIGTERM, as a service manager stops it
    // After it ended: how (a crash is not a normal exit).
    bool exitedNormallyWith(int code, int waitMsecs = 20'000);
    // After it ended by itself: with a status other than 0, which a service manager restarts.
    bool exitedWithFailure(int waitMsecs = 20'000);
    int port() const { return m_port; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    const QString& database() const { return m_database; }

private:
    std::unique_ptr<TestDatabase> m_own;
    QString m_database;
    int m_port = 0;
    QStringList m_flags;
    QStringList m_wrapper;
    QProcess m_process;
};

int freeLoopbackPort();

} // namespace burnboard::test
