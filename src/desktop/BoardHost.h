#pragma once

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QString>

#include <optional>
#include <vector>

namespace burnboard {

// A leaderboard server for friends, run on this computer for this user: a systemd user
// service where the user's systemd runs, else the server as a process of its own. Its
// database and what it runs as live in the user's data folder, so it outlives the app.
class BoardHost {
public:
    struct Options {
        QString server;              // the burnboard-server executable; default: findServer()
        QString dataFolder;          // default: $XDG_DATA_HOME/Burnboard/board
        QString unitFolder;          // default: $XDG_CONFIG_HOME/systemd/user
        std::optional<bool> systemd; // default: whether `systemctl --user` answers
        QString address;             // default: lanAddress()
        quint16 port = 8787;         // the first free one from here is taken
    };
    // What is hosted, as the data folder remembers it.
    struct Hosted {
        QString url; // what the app and friends use: http://<address>:<port>
        bool systemd = false;
        qint64 pid = 0;       // the process, without systemd
        bool stopped = false; // by the user; its address is kept for the next start
    };

    BoardHost();
    explicit BoardHost(Options options);

    // Next to the app (the build tree's server folder, or the same bin folder) or on PATH;
    // empty when the server is not installed.
    static QString findServer();
    struct Interface {
        bool up = false;
        bool loopback = false;
        QHostAddress address;
    };
    // The address friends on this network reach: the first private IPv4 of an interface that
    // is up (a LAN, not a VPN's public one), else this computer alone (127.0.0.1).
    static QString lanAddress(const std::vector<Interface>& interfaces);
    static QString lanAddress();
    // The systemd user unit that runs the server.
    static QString unitText(const QString& server, const QString& listen, const QString& database,
                            const QString& publicURL);
    static inline const QString unitName = QStringLiteral("burnboard-board.service");

    bool available() const { return !m_options.server.isEmpty(); }
    // Running now, as far as can be told.
    std::optional<Hosted> hosted() const;
    // Starts it (again, with its data) and waits until it answers; the reason when it did not.
    QCoro::Task<std::optional<Hosted>> start(QString* error);
    // Starts it again when it was hosted and is not running (a process does not outlive a
    // restart of the computer); what runs then, if anything.
    QCoro::Task<std::optional<Hosted>> resume();
    // Stops it; the database stays for the next start.
    void stop();
    // What the data folder says was hosted last, running or not.
    std::optional<Hosted> remembered() const;

private:
    void remember(const Hosted& hosted) const;
    QString databasePath() const;
    Options m_options;
};

} // namespace burnboard
