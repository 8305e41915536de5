/*
 * Runs a board server on the user's own machine so that friends on the local network can reach it.
 * Starting picks an address and a free port, launches the server as a systemd user service or else
 * as a detached process, writes down what was started, and waits until it takes connections. That
 * record, hosted.json in the data folder, is what the later calls share: it tells whether the
 * board still runs, how to stop it, and which port to take again. Stopping keeps the record and
 * marks it stopped, so resuming leaves such a board alone.
 */
#include "BoardHost.h"

#include "model/JoinLink.h"
#include "model/PrivateFiles.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace burnboard {

namespace {

// An unset or relative value is passed over: XDG_DATA_HOME=data gives the fallback below the home
// folder, not a folder below the current one.
QString xdgFolder(const char* variable, const QString& fallback) {
    const QString set = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(set) ? set : QDir::homePath() + fallback;
}

// False also when systemctl is missing or takes longer than the wait, so callers treat "no answer"
// like "no". It blocks the calling thread meanwhile.
bool systemctl(const QStringList& arguments, int waitMsecs = 15'000) {
    QProcess process;
    process.start(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + arguments);
    return process.waitForFinished(waitMsecs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool answers(const QString& address, quint16 port);

// Bound as the server binds (address and port reuse on): a connection of the last run waiting
// out its close on that port does not keep the server from it, so it must not keep us either.
// Port reuse would also share a port another server of this user listens on: one that answers
// is taken.
bool isFree(const QString& address, quint16 port) {
    // Asked before binding, because with port reuse on, the bind below could succeed beside a
    // server that is already listening.
    if (answers(address, port))
        return false;
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    // Takes numeric IPv4 text alone; a host name or an IPv6 address counts as not free.
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &where.sin_addr) != 1)
        return false;
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    const int on = 1;
    ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(probe, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    // Listening is tried as well: with address reuse on, a bind can succeed on a port where listen
    // then fails. The probe is closed before returning, so the port is not reserved for the
    // caller.
    const bool free =
        ::bind(probe, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0 && ::listen(probe, 1) == 0;
    ::close(probe);
    return free;
}

// A port on `address` that nothing serves yet: the one friends' apps know when there is one
// (a server just stopped may hold it a moment longer), else the first free from `from`.
std::optional<quint16> freePort(const QString& address, std::optional<quint16> known, quint16 from) {
    // Up to 30 tries with 100 ms between them, so about three seconds for the old server to let
    // go. Without a known port the loop ends at once.
    for (int i = 0; known && i < 30; ++i) {
        if (isFree(address, *known))
            return known;
        QThread::msleep(100);
    }
    // Twenty ports in turn: from 9000 it tries 9000 to 9019, then gives up.
    for (quint16 port = from; port < from + 20; ++port)
        if (isFree(address, port))
            return port;
    return std::nullopt;
}

// True once a TCP connection is made; nothing is sent, so it does not tell which program listens.
// Waits up to half a second, which is why the loops that call it run on a worker thread.
bool answers(const QString& address, quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(address, port);
    return socket.waitForConnected(500);
}

// The process is still the server started, not another one that reused its number.
bool runsServer(qint64 pid, const QString& server) {
    // 0 is what the record holds for a systemd board or a stopped one, so it must never match a
    // process.
    if (pid <= 0)
        return false;
    const QFileInfo exe(QStringLiteral("/proc/%1/exe").arg(pid));
    if (!exe.exists())
        return false;
    // A server replaced by an upgrade while it runs reads "<path> (deleted)": still ours.
    QString target = exe.symLinkTarget();
    if (target.endsWith(QLatin1String(" (deleted)")))
        target.chop(10);
    // The kernel's link names the resolved file, so the server's path is resolved too: started
    // through a symbolic link, it still matches.
    return QFileInfo(target).absoluteFilePath() == QFileInfo(server).canonicalFilePath();
}

} // namespace

BoardHost::BoardHost() : BoardHost(Options{}) {}

// Each option left empty gets its default here, once; the other methods use m_options as it
// stands.
BoardHost::BoardHost(Options options) : m_options(std::move(options)) {
    if (m_options.server.isEmpty())
        m_options.server = findServer();
    if (m_options.dataFolder.isEmpty())
        m_options.dataFolder =
            xdgFolder("XDG_DATA_HOME", QStringLiteral("/.local/share")) + QStringLiteral("/Burnboard/board");
    if (m_options.unitFolder.isEmpty())
        m_options.unitFolder =
            xdgFolder("XDG_CONFIG_HOME", QStringLiteral("/.config")) + QStringLiteral("/systemd/user");
}

// A server beside the app wins over one on the PATH, so a build runs the server built with it.
// Empty when there is none.
QString BoardHost::findServer() {
    const QString here = QCoreApplication::applicationDirPath();
    const QString name = QStringLiteral("burnboard-server");
    // The build tree keeps the server in its own folder beside src/.
    for (const QString& folder : {here, here + QStringLiteral("/../server"), here + QStringLiteral("/../../server")}) {
        const QFileInfo candidate(folder + QLatin1Char('/') + name);
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.canonicalFilePath();
    }
    return QStandardPaths::findExecutable(name);
}

// The first private IPv4 address of a running interface wins, so the order of the list matters.
// The 127. test also drops loopback addresses on interfaces not flagged as loopback. With no match
// the board is reachable from this computer alone.
QString BoardHost::lanAddress(const std::vector<Interface>& interfaces) {
    for (const Interface& entry : interfaces) {
        if (!entry.up || entry.loopback || entry.address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        const QString text = entry.address.toString();
        if (JoinLink::isPrivateHost(text) && !text.startsWith(QStringLiteral("127.")))
            return text;
    }
    return QStringLiteral("127.0.0.1");
}

QString BoardHost::lanAddress() {
    std::vector<Interface> found;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            found.push_back({flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning),
                             flags.testFlag(QNetworkInterface::IsLoopBack), entry.ip()});
    }
    return lanAddress(found);
}

// Backslashes are doubled before quotes are escaped; the other way round, the backslash added for
// a quote would be doubled too. So a"b becomes "a\"b".
QString BoardHost::unitText(const QString& server, const QString& listen, const QString& database,
                            const QString& publicURL) {
    // Paths quoted as systemd reads them: a space in a home folder stays in its argument.
    const auto quoted = [](QString text) {
        return QLatin1Char('"') +
               text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                   .replace(QLatin1Char('"'), QStringLiteral("\\\"")) +
               QLatin1Char('"');
    };
    // The four values go in with one arg call: a path that itself contains %2 is then not filled
    // in a second time. UMask=0077 keeps the files the server makes readable by the user alone,
    // and Restart=on-failure leaves it down after a clean exit.
    return QStringLiteral("[Unit]\n"
                          "Description=Burnboard board hosted for friends\n"
                          "After=network-online.target\n"
                          "\n"
                          "[Service]\n"
                          "ExecStart=%1 --listen %2 --db %3 --public-url %4\n"
                          "Restart=on-failure\n"
                          "RestartSec=5\n"
                          "UMask=0077\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=default.target\n")
        .arg(quoted(server), listen, quoted(database), publicURL);
}

QString BoardHost::databasePath() const { return m_options.dataFolder + QStringLiteral("/leaderboard.sqlite3"); }

// What was last started, whether or not it still runs. A missing file, broken JSON or a record
// without a url all read as nothing remembered; other missing fields read as false or 0.
std::optional<BoardHost::Hosted> BoardHost::remembered() const {
    QFile file(m_options.dataFolder + QStringLiteral("/hosted.json"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    if (!o.value(QStringLiteral("url")).isString())
        return std::nullopt;
    return Hosted{o.value(QStringLiteral("url")).toString(), o.value(QStringLiteral("systemd")).toBool(),
                  o.value(QStringLiteral("pid")).toInteger(), o.value(QStringLiteral("stopped")).toBool()};
}

// QSaveFile replaces the old record only at commit, so a write that breaks off leaves the earlier
// one whole. A failure is not reported.
void BoardHost::remember(const Hosted& hosted) const {
    QSaveFile file(m_options.dataFolder + QStringLiteral("/hosted.json"));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("url"), hosted.url},
                                         {QStringLiteral("systemd"), hosted.systemd},
                                         {QStringLiteral("pid"), hosted.pid},
                                         {QStringLiteral("stopped"), hosted.stopped}})
                   .toJson(QJsonDocument::Compact));
    file.commit();
}

// The record alone proves nothing after a crash or a reboot, so systemd or the process table is
// asked each time. A stopped record is settled without asking.
std::optional<BoardHost::Hosted> BoardHost::hosted() const {
    std::optional<Hosted> known = remembered();
    if (!known || known->stopped)
        return std::nullopt;
    if (known->systemd ? systemctl({QStringLiteral("is-active"), QStringLiteral("--quiet"), unitName}, 5'000)
                       : runsServer(known->pid, m_options.server))
        return known;
    return std::nullopt;
}

// A coroutine that goes on using this object and `error` after each wait: both must outlive it,
// and `error` must not be null. It is written only on failure.
QCoro::Task<std::optional<BoardHost::Hosted>> BoardHost::start(QString* error) {
    if (!available()) {
        *error = QCoreApplication::translate("BoardHost",
                                             "burnboard-server is not installed (the burnboard-server package).");
        co_return std::nullopt;
    }
    // A second start while the board runs gives back the running one instead of launching another
    // on the next port.
    if (auto running = hosted())
        co_return running;
    // Friends' ids live in its database: the folder is the user's alone.
    if (!PrivateFiles::makeFolder(m_options.dataFolder)) {
        *error = QCoreApplication::translate("BoardHost", "Could not make the folder %1.").arg(m_options.dataFolder);
        co_return std::nullopt;
    }
    const QString address = m_options.address.isEmpty() ? lanAddress() : m_options.address;
    // Started again (after a restart of the computer): the port friends' apps know first.
    std::optional<quint16> known;
    // QUrl gives -1 for a url without a port. A remembered url ending in :9000 makes 9000 the port
    // tried first, even if the address has changed since.
    if (const auto before = remembered(); before && QUrl(before->url).port() > 0)
        known = static_cast<quint16>(QUrl(before->url).port());
    // On a worker thread, since waiting for the old port can take seconds. The values are copied
    // in, so the worker does not touch this object.
    QFuture<std::optional<quint16>> chosen =
        QtConcurrent::run([address, known, from = m_options.port] { return freePort(address, known, from); });
    const std::optional<quint16> port = co_await chosen;
    if (!port) {
        //: %1 is the first port number tried, %2 a network address
        *error =
            QCoreApplication::translate("BoardHost", "No free port from %1 on %2.").arg(m_options.port).arg(address);
        co_return std::nullopt;
    }
    const QString listen = QStringLiteral("%1:%2").arg(address).arg(*port);
    Hosted made{QStringLiteral("http://") + listen, false, 0};
    // Unless the options decide, systemd is used when the user's manager answers this harmless
    // query; otherwise the server is started as a plain process.
    const bool systemd =
        m_options.systemd ? *m_options.systemd : systemctl({QStringLiteral("show-environment")}, 3'000);
    if (systemd) {
        QDir().mkpath(m_options.unitFolder);
        QSaveFile unit(m_options.unitFolder + QLatin1Char('/') + unitName);
        if (!unit.open(QIODevice::WriteOnly) ||
            unit.write(unitText(m_options.server, listen, databasePath(), made.url).toUtf8()) < 0 || !unit.commit()) {
            *error = QCoreApplication::translate("BoardHost", "Could not write the service %1.").arg(unitName);
            co_return std::nullopt;
        }
        // The reload comes first, or systemd could go on using an earlier text of the unit with
        // the old port. Then enable --now both starts the board and has it start with the user's
        // session.
        if (!systemctl({QStringLiteral("daemon-reload")}) ||
            !systemctl({QStringLiteral("enable"), QStringLiteral("--now"), unitName})) {
            // Nothing left enabled that the app would not know to stop.
            systemctl({QStringLiteral("disable"), QStringLiteral("--now"), unitName});
            QFile::remove(m_options.unitFolder + QLatin1Char('/') + unitName);
            *error = QCoreApplication::translate("BoardHost", "systemd did not start %1.").arg(unitName);
            co_return std::nullopt;
        }
        made.systemd = true;
    } else {
        qint64 pid = 0;
        // Detached, so the server outlives the app; its number is all that is left to find it by.
        if (!QProcess::startDetached(m_options.server,
                                     {QStringLiteral("--listen"), listen, QStringLiteral("--db"), databasePath(),
                                      QStringLiteral("--public-url"), made.url},
                                     m_options.dataFolder, &pid)) {
            *error = QCoreApplication::translate("BoardHost", "Could not start %1.").arg(m_options.server);
            co_return std::nullopt;
        }
        made.pid = pid;
    }
    // Written before the wait below, because stop() works from the record: without it, a server
    // that never answers could not be ended.
    remember(made);
    // Up once it takes connections; a few seconds at most.
    QFuture<bool> up = QtConcurrent::run([address, port = *port] {
        // Fifty tries with 100 ms between them, about five seconds when connections are refused at
        // once.
        for (int i = 0; i < 50; ++i) {
            if (answers(address, port))
                return true;
            QThread::msleep(100);
        }
        return false;
    });
    if (!co_await up) {
        stop();
        *error = QCoreApplication::translate("BoardHost", "The server did not start on %1.").arg(listen);
        co_return std::nullopt;
    }
    co_return made;
}

// Brings back a board that should be running but is not, such as a detached server after a reboot.
// Nothing is started when there is no record, when the user stopped the board, or when it still
// runs.
QCoro::Task<std::optional<BoardHost::Hosted>> BoardHost::resume() {
    const std::optional<Hosted> before = remembered();
    if (!before || before->stopped || hosted())
        co_return hosted();
    // Lives in this coroutine's frame, so it stays valid until start() is done. The message is
    // dropped: the caller just sees that nothing runs.
    QString error;
    QCoro::Task<std::optional<Hosted>> started = start(&error);
    co_return co_await started;
}

void BoardHost::stop() {
    std::optional<Hosted> known = remembered();
    if (!known)
        return;
    if (known->systemd)
        systemctl({QStringLiteral("disable"), QStringLiteral("--now"), unitName});
    else if (runsServer(known->pid, m_options.server))
        ::kill(static_cast<pid_t>(known->pid), SIGTERM);
    // Its address stays known: started again, it takes the port friends' apps have.
    known->stopped = true;
    known->pid = 0;
    remember(*known);
}

} // namespace burnboard
