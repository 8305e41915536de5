// burnboard-server: the leaderboard backend that friends host.
// Usage: burnboard-server [--listen HOST:PORT] [--db PATH]
#include "HttpRoutes.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

httplib::Server* running = nullptr;

void stop(int) {
    if (running)
        running->stop();
}

std::string defaultDatabase() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return (base + QStringLiteral("/burnboard-server/leaderboard.sqlite3")).toStdString();
}

int usage() {
    std::fprintf(stderr, "Usage: burnboard-server [--listen 127.0.0.1:8787] [--db PATH]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string listen = "127.0.0.1:8787";
    std::string database = defaultDatabase();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--listen") == 0 && i + 1 < argc)
            listen = argv[++i];
        else if (std::strcmp(argv[i], "--db") == 0 && i + 1 < argc)
            database = argv[++i];
        else
            return usage();
    }
    const size_t colon = listen.rfind(':');
    if (colon == std::string::npos)
        return usage();
    std::string host = listen.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const int port = std::atoi(listen.substr(colon + 1).c_str());
    if (port <= 0 || port > 65535)
        return usage();

    QDir().mkpath(QFileInfo(QString::fromStdString(database)).absolutePath());
    try {
        burnboard::server::LeaderboardService service(database);
        httplib::Server http;
        burnboard::server::installRoutes(http, service);
        running = &http;
        std::signal(SIGINT, stop);
        std::signal(SIGTERM, stop);
        if (!http.bind_to_port(host.c_str(), port)) {
            std::fprintf(stderr, "burnboard-server: cannot listen on %s\n", listen.c_str());
            return 1;
        }
        std::fprintf(stderr, "burnboard-server: listening on %s, data in %s\n", listen.c_str(), database.c_str());
        http.listen_after_bind();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "burnboard-server: %s\n", error.what());
        return 1;
    }
    return 0;
}
