// burnboard-server: the leaderboard backend that friends host. See usage() for the flags.
#include "AddressKey.h"
#include "HttpRoutes.h"
#include "HttpServer.h"
#include "model/JoinLink.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <time.h>

namespace {

// SIGTERM and SIGINT are taken by one thread that waits for them: stopping the server from
// a signal handler would not be safe. The server then stops accepting, the requests in
// flight are answered, and the database is closed before the process exits with 0.
class StopOnSignal {
public:
    StopOnSignal() {
        sigemptyset(&m_signals);
        sigaddset(&m_signals, SIGTERM);
        sigaddset(&m_signals, SIGINT);
        // Before any other thread starts, so that every thread inherits the mask.
        pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
    }
    ~StopOnSignal() { finish(); }
    // No more stopping: the server is about to go.
    void finish() {
        m_done = true;
        if (m_waiter.joinable())
            m_waiter.join();
    }
    bool signalled() const { return m_signalled; }
    void stopOnSignal(httplib::Server& server) {
        m_waiter = std::thread([this, &server] {
            const timespec interval{0, 200'000'000};
            while (!m_done) {
                if (sigtimedwait(&m_signals, nullptr, &interval) > 0) {
                    m_signalled = true;
                    server.stop();
                    return;
                }
            }
        });
    }

private:
    sigset_t m_signals;
    std::atomic<bool> m_done = false;
    std::atomic<bool> m_signalled = false;
    std::thread m_waiter;
};

std::string defaultDatabase() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return (base + QStringLiteral("/burnboard-server/leaderboard.sqlite3")).toStdString();
}

// Connections are descriptors: as many as the hard limit allows, less a margin for the
// database and the files the server opens.
size_t descriptorsForConnections() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur > 256 ? static_cast<size_t>(limit.rlim_cur) - 128 : 128;
}

int usage(FILE* out, int status) {
    std::fprintf(out,
                 "Usage: burnboard-server [options]   (--flag value or --flag=value)\n"
                 "  --version                 print the version and exit\n"
                 "  --listen HOST:PORT        address to serve (127.0.0.1:8787)\n"
                 "  --db PATH                 SQLite database (~/.local/share/burnboard-server/leaderboard.sqlite3)\n"
                 "  --db postgresql://...     or a PostgreSQL database, which several servers can share\n"
                 "  --db-connections N        connections to PostgreSQL this server holds at most (16)\n"
                 "  --trust-proxy ADDRESS     take the client address from X-Forwarded-For, only on\n"
                 "                            connections from this proxy (none)\n"
                 "  --public-url URL          the address friends' apps use, for invite pages\n"
                 "                            (taken from each request; https when the proxy says so)\n"
                 "  --accounts-per-hour N     new accounts per client address and hour, 0 for no limit (20)\n"
                 "  --requests-per-hour N     friend requests per client address and hour, 0 for no limit (60)\n"
                 "  --accounts-in-all-per-hour N  new accounts per hour from all addresses together (200)\n"
                 "  --max-pending N           unanswered friend requests a user can hold (100)\n"
                 "  --max-friends N           friends a user can have (200)\n"
                 "  --cache-mib N             memory for cached leaderboards, in MiB (64)\n"
                 "  --read-timeout SECONDS    to receive a whole request (10)\n"
                 "  --write-timeout SECONDS   to send a whole answer (10)\n"
                 "  --workers N               requests served at once (128)\n"
                 "  --max-waiting N           requests waiting for a worker; more get 503 (512)\n"
                 "  --connections-per-address N  open connections per client address, IPv6 per /64 (64)\n"
                 "  --max-connections N       open connections in all; a new one closes the longest idle (4096)\n");
    return status;
}

// A whole number in [low, high], or nothing.
std::optional<long long> number(const char* text, long long low, long long high) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno || end == text || *end || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

int main(int argc, char** argv) {
    std::string listen = "127.0.0.1:8787";
    std::string database = defaultDatabase();
    std::string trustedProxy;
    std::string publicURL;
    burnboard::server::Limits limits;
    burnboard::server::ConnectionLimits connections;
    for (int i = 1; i < argc; ++i) {
        // "--flag value" or "--flag=value".
        std::string flagText = argv[i];
        std::optional<std::string> inline_;
        if (const size_t equals = flagText.find('='); flagText.rfind("--", 0) == 0 && equals != std::string::npos) {
            inline_ = flagText.substr(equals + 1);
            flagText.resize(equals);
        }
        const char* flag = flagText.c_str();
        if (std::strcmp(flag, "--help") == 0 || std::strcmp(flag, "-h") == 0)
            return usage(stdout, 0);
        if (std::strcmp(flag, "--version") == 0) {
            std::printf("burnboard-server %s\n", BURNBOARD_VERSION);
            return 0;
        }
        if (!inline_ && i + 1 >= argc)
            return usage(stderr, 2);
        const std::string valueText = inline_ ? *inline_ : argv[++i];
        const char* value = valueText.c_str();
        const auto whole = [&](long long low, long long high) {
            const auto n = number(value, low, high);
            if (!n) {
                std::fprintf(stderr, "burnboard-server: %s needs a whole number from %lld to %lld\n", flag, low, high);
                std::exit(2);
            }
            return *n;
        };
        if (std::strcmp(flag, "--listen") == 0)
            listen = value;
        else if (std::strcmp(flag, "--db") == 0)
            database = value;
        else if (std::strcmp(flag, "--trust-proxy") == 0)
            trustedProxy = value;
        else if (std::strcmp(flag, "--public-url") == 0)
            publicURL = value;
        else if (std::strcmp(flag, "--accounts-per-hour") == 0)
            limits.accountsPerHour = static_cast<double>(whole(0, 1'000'000));
        else if (std::strcmp(flag, "--requests-per-hour") == 0)
            limits.requestsPerHour = static_cast<double>(whole(0, 1'000'000));
        else if (std::strcmp(flag, "--accounts-in-all-per-hour") == 0)
            limits.accountsInAllPerHour = static_cast<double>(whole(0, 1'000'000));
        else if (std::strcmp(flag, "--max-friends") == 0)
            limits.maxFriends = static_cast<int>(whole(1, 1'000'000));
        else if (std::strcmp(flag, "--max-pending") == 0)
            limits.maxPendingRequests = static_cast<int>(whole(1, 1'000'000));
        else if (std::strcmp(flag, "--db-connections") == 0)
            limits.databaseConnections = static_cast<size_t>(whole(1, 10'000));
        else if (std::strcmp(flag, "--cache-mib") == 0)
            limits.cacheBytes = static_cast<size_t>(whole(0, 1'000'000)) * 1024 * 1024;
        else if (std::strcmp(flag, "--read-timeout") == 0)
            connections.readSeconds = static_cast<int>(whole(1, 3600));
        else if (std::strcmp(flag, "--write-timeout") == 0)
            connections.writeSeconds = static_cast<int>(whole(1, 3600));
        else if (std::strcmp(flag, "--workers") == 0)
            connections.workers = static_cast<size_t>(whole(1, 4096));
        else if (std::strcmp(flag, "--max-waiting") == 0)
            connections.maxWaiting = static_cast<size_t>(whole(1, 1'000'000));
        else if (std::strcmp(flag, "--connections-per-address") == 0)
            connections.perAddress = static_cast<size_t>(whole(1, 1'000'000));
        else if (std::strcmp(flag, "--max-connections") == 0)
            connections.total = static_cast<size_t>(whole(1, 1'000'000));
        else
            return usage(stderr, 2);
    }
    if (!publicURL.empty() &&
        !burnboard::JoinLink::isAcceptableServer(QUrl(QString::fromStdString(publicURL), QUrl::StrictMode))) {
        std::fprintf(stderr, "burnboard-server: --public-url needs an https:// address (http only on this machine)\n");
        return 2;
    }
    const size_t colon = listen.rfind(':');
    if (colon == std::string::npos)
        return usage(stderr, 2);
    std::string host = listen.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const int port = std::atoi(listen.substr(colon + 1).c_str());
    if (port <= 0 || port > 65535)
        return usage(stderr, 2);

    if (burnboard::server::Database::isPostgresKeywords(database)) {
        std::fprintf(stderr, "burnboard-server: --db takes PostgreSQL as a postgresql:// URI, not keyword=value\n");
        return 2;
    }
    if (burnboard::server::Database::hasPassword(database))
        std::fprintf(stderr, "burnboard-server: warning: the password in --db shows in the process list; "
                             "keep it in a password file (the passfile parameter, or ~/.pgpass) instead\n");

    if (!trustedProxy.empty()) {
        const std::string address = burnboard::server::normalAddress(trustedProxy);
        if (address.empty()) {
            std::fprintf(stderr, "burnboard-server: --trust-proxy needs the proxy's IP address\n");
            return 2;
        }
        trustedProxy = address;
    }
    connections.exemptAddress = burnboard::server::addressKey(trustedProxy);
    connections.total = std::min(connections.total, descriptorsForConnections());

    StopOnSignal stopper;
    try {
        burnboard::server::LeaderboardService service(database, limits);
        burnboard::server::HttpServer http(connections);
        burnboard::server::installRoutes(http, service, trustedProxy, publicURL);
        errno = 0;
        if (!http.bindTo(host, port)) {
            const int reason = errno;
            const std::string why = reason == EADDRINUSE ? ": address in use"
                                    : reason             ? std::string(": ") + std::strerror(reason)
                                                         : std::string();
            std::fprintf(stderr, "burnboard-server: cannot listen on %s%s\n", listen.c_str(), why.c_str());
            return 1;
        }
        stopper.stopOnSignal(http);
        std::fprintf(stderr, "burnboard-server: listening on %s, data in %s\n", listen.c_str(),
                     burnboard::server::Database::describe(database).c_str());
        // Returns once stopped, after the requests in flight; or when accepting failed.
        const bool listened = http.listen_after_bind();
        stopper.finish();
        if (!listened && !stopper.signalled()) {
            // Not a stop: the service manager is to start it again.
            std::fprintf(stderr, "burnboard-server: accepting connections failed; stopped\n");
            return 1;
        }
        std::fprintf(stderr, "burnboard-server: stopped\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "burnboard-server: %s\n", error.what());
        return 1;
    }
    return 0;
}
