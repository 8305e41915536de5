#include "ServerProcess.h"

#include <csignal>

#include <sys/prctl.h>

#include "TestDatabase.h"

#include <httplib.h>

#include <QTcpServer>
#include <QThread>

#include <stdexcept>

namespace burnboard::test {

int freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free port");
    return probe.serverPort();
}

ServerProcess::ServerProcess(QString database, QStringList flags, QStringList wrapper, QString errorFile)
    : m_own(database.isEmpty() ? std::make_unique<TestDatabase>() : nullptr),
      m_database(m_own ? m_own->location() : std::move(database)), m_flags(std::move(flags)),
      m_wrapper(std::move(wrapper)) {
    m_process.setProcessChannelMode(errorFile.isEmpty() ? QProcess::ForwardedErrorChannel
                                                        : QProcess::ForwardedOutputChannel);
    if (!errorFile.isEmpty())
        m_process.setStandardErrorFile(errorFile, QIODevice::Append);
    start();
}

ServerProcess::~ServerProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            kill();
    }
}

void ServerProcess::start() {
    for (int attempt = 0; attempt < 5; ++attempt) {
        // A restart keeps its address while it is free, as a real server would.
        if (attempt > 0 || m_port == 0)
            m_port = freeLoopbackPort();
        QStringList command = m_wrapper;
        command << QStringLiteral(BURNBOARD_SERVER) << "--listen" << QStringLiteral("127.0.0.1:%1").arg(m_port)
                << "--db" << m_database;
        // A flag may name the port the server is given ("[::]:{port}").
        for (QString flag : m_flags)
            command << flag.replace(QStringLiteral("{port}"), QString::number(m_port));
        // A test that crashes takes its server with it: left running, it holds the test's
        // output open and ctest waits for it for ever.
        m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start(command.takeFirst(), command);
        if (!m_process.waitForStarted())
            continue;
        httplib::Client client("127.0.0.1", m_port);
        for (int i = 0; i < 500 && m_process.state() == QProcess::Running; ++i) {
            if (auto res = client.Get("/healthz"); res && res->status == 200)
                return;
            QThread::msleep(10);
        }
        kill();
    }
    throw std::runtime_error("burnboard-server did not start");
}

void ServerProcess::terminate() { m_process.terminate(); }

bool ServerProcess::exitedNormallyWith(int code, int waitMsecs) {
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(waitMsecs))
        return false;
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == code;
}

bool ServerProcess::exitedWithFailure(int waitMsecs) {
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(waitMsecs))
        return false;
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() != 0;
}

void ServerProcess::kill() {
    m_process.kill();
    m_process.waitForFinished();
}

} // namespace burnboard::test
