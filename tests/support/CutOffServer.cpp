#include "CutOffServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace burnboard::test {

CutOffServer::CutOffServer(std::string prefix, Then then) : m_prefix(std::move(prefix)), m_then(then) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listener, 16);
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

CutOffServer::~CutOffServer() {
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
}

QUrl CutOffServer::baseURL() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }

void CutOffServer::serve() {
    std::vector<int> stalled;
    while (!m_stop) {
        pollfd wanted{m_listener, POLLIN, 0};
        if (::poll(&wanted, 1, 20) <= 0)
            continue;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Read up to the end of the request's headers (and whatever body came with them).
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd readable{client, POLLIN, 0};
            if (::poll(&readable, 1, 2000) <= 0)
                break;
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<size_t>(n));
        }
        (void)!::write(client, m_prefix.data(), m_prefix.size());
        if (m_then == Then::close)
            ::close(client);
        else
            stalled.push_back(client);
    }
    for (int client : stalled)
        ::close(client);
}

} // namespace burnboard::test
