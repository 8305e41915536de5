#include "HttpServer.h"

#include "ClientError.h"
#include "ConnectionRoom.h"
#include "RequestBudget.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

namespace burnboard::server {

namespace {

using Clock = std::chrono::steady_clock;

void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

// A socket whose reads share one deadline per request and whose writes share one per answer.
class DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(int sock, const ConnectionLimits& limits) : m_sock(sock), m_limits(limits) {}

    void startRequest() {
        m_readDeadline = Clock::now() + std::chrono::seconds(m_limits.readSeconds);
        m_writeDeadline.reset();
        m_headerBytes = 0;
        m_bodyBytes = 0;
        m_lineLength = 0;
        m_headersEnded = false;
        requestOverBudget() = OverBudget::none;
        closeAfterAnswer() = false;
    }
    // Bytes of a next request that arrived with this one.
    bool hasBuffered() const { return m_used < m_filled; }

    bool is_readable() const override { return m_used < m_filled || wait(POLLIN, remaining(m_readDeadline)); }
    bool is_writable() const override {
        return wait(POLLOUT, m_writeDeadline ? remaining(*m_writeDeadline) : m_limits.writeSeconds * 1000);
    }

    ssize_t read(char* data, size_t size) override {
        if (m_used == m_filled) {
            if (!wait(POLLIN, remaining(m_readDeadline)))
                return -1;
            const ssize_t got = ::recv(m_sock, m_buffer, sizeof m_buffer, 0);
            if (got <= 0)
                return got;
            m_used = 0;
            m_filled = static_cast<size_t>(got);
        }
        const size_t taken = std::min(size, m_filled - m_used);
        if (!withinBudget(m_buffer + m_used, taken))
            return -1;
        std::memcpy(data, m_buffer + m_used, taken);
        m_used += taken;
        return static_cast<ssize_t>(taken);
    }

    ssize_t write(const char* data, size_t size) override {
        if (!m_writeDeadline)
            m_writeDeadline = Clock::now() + std::chrono::seconds(m_limits.writeSeconds);
        if (!is_writable())
            return -1;
        return ::send(m_sock, data, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getpeername(m_sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            addressOf(address, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(m_sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            addressOf(address, ip, port);
    }
    socket_t socket() const override { return m_sock; }

private:
    static int remaining(Clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return left > 0 ? static_cast<int>(left) : 0;
    }
    bool wait(short events, int milliseconds) const {
        if (milliseconds <= 0)
            return false;
        pollfd target{m_sock, events, 0};
        int ready;
        do
            ready = ::poll(&target, 1, milliseconds);
        while (ready < 0 && errno == EINTR);
        return ready > 0;
    }

    // One budget per request, whatever its framing: the library checks a body's size only
    // when it has a length, and never counts header lines.
    bool withinBudget(const char* bytes, size_t count) {
        size_t i = 0;
        for (; i < count && !m_headersEnded; ++i) {
            ++m_headerBytes;
            if (bytes[i] == '\n') {
                m_headersEnded = m_lineLength == 0 && m_headerBytes > 2;
                m_lineLength = 0;
            } else if (bytes[i] != '\r') {
                ++m_lineLength;
            }
        }
        if (m_headerBytes > maxHeaderBytes) {
            requestOverBudget() = OverBudget::headers;
            return false;
        }
        m_bodyBytes += count - i;
        if (m_bodyBytes > maxBodyBytes + maxFramingBytes) {
            requestOverBudget() = OverBudget::body;
            return false;
        }
        return true;
    }

    int m_sock;
    const ConnectionLimits& m_limits;
    Clock::time_point m_readDeadline = Clock::now();
    std::optional<Clock::time_point> m_writeDeadline;
    char m_buffer[4096];
    size_t m_used = 0;
    size_t m_filled = 0;
    size_t m_headerBytes = 0;
    size_t m_bodyBytes = 0;
    size_t m_lineLength = 0;
    bool m_headersEnded = false;
};

// A request held in memory, the answer collected in memory.
class MemoryStream : public httplib::Stream {
public:
    explicit MemoryStream(const std::string& request) : m_request(request) {}
    std::string answer;

    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* data, size_t size) override {
        const size_t taken = std::min(size, m_request.size() - m_used);
        std::memcpy(data, m_request.data() + m_used, taken);
        m_used += taken;
        return static_cast<ssize_t>(taken);
    }
    ssize_t write(const char* data, size_t size) override {
        answer.append(data, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 1;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 2;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

private:
    const std::string& m_request;
    size_t m_used = 0;
};

// A kept-alive client that sends its next request at once (a burst of them) is served on
// without going back to the room, which costs two hand-overs between threads.
bool nextRequestSoon(int fd) {
    pollfd next{fd, POLLIN, 0};
    return ::poll(&next, 1, 2) > 0 && (next.revents & POLLIN);
}

// Sent without reading the request, so made once, from the same words as every other 503.
const std::string& busyAnswer() {
    static const std::string answer = [] {
        const std::string body = R"({"error":")" + std::string(busyMessage) + R"("})";
        return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nRetry-After: 1\r\n"
               "Connection: close\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }();
    return answer;
}

// Runs each accepted connection's task at once on the accepting thread, where it only hands
// the connection to the room; stopping stops the room.
class RoomQueue : public httplib::TaskQueue {
public:
    RoomQueue(std::unique_ptr<ConnectionRoom> room, std::atomic<ConnectionRoom*>& current)
        : m_room(std::move(room)), m_current(current) {
        m_current = m_room.get();
    }
    void enqueue(std::function<void()> task) override { task(); }
    void shutdown() override {
        m_room->stop();
        m_current = nullptr;
    }

private:
    std::unique_ptr<ConnectionRoom> m_room;
    std::atomic<ConnectionRoom*>& m_current;
};

} // namespace

HttpServer::HttpServer(ConnectionLimits limits) : m_limits(std::move(limits)) {
    new_task_queue = [this] {
        RoomLimits room{m_limits.workers, m_limits.maxWaiting,  m_limits.perAddress,
                        m_limits.total,   m_limits.idleSeconds, m_limits.exemptAddress};
        return new RoomQueue(
            std::make_unique<ConnectionRoom>(
                room, [this](int fd, size_t& served, bool stopping) { return serve(fd, served, stopping); },
                [](int fd) { ::send(fd, busyAnswer().data(), busyAnswer().size(), MSG_NOSIGNAL | MSG_DONTWAIT); }),
            m_room);
    };
    (void)busyAnswer(); // made before the first connection is refused
    // The library's default also sets SO_REUSEPORT, with which a second server on the same
    // port starts and the kernel splits the clients between two databases.
    set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
}

bool HttpServer::bindTo(const std::string& host, int port) {
    if (!bind_to_port(host.c_str(), port))
        return false;
    // The library listens with a backlog of 5: a burst of new clients would be refused by the
    // kernel before the room could take them.
    ::listen(svr_sock_, SOMAXCONN);
    return true;
}

bool HttpServer::process_and_close_socket(socket_t sock) {
    if (ConnectionRoom* room = m_room)
        room->admit(sock);
    else
        ::close(sock);
    return true;
}

bool HttpServer::serve(int fd, size_t& served, bool stopping) {
    DeadlineStream stream(fd, m_limits);
    do {
        stream.startRequest();
        ++served;
        const bool last = stopping || served >= keep_alive_max_count_;
        bool closed = false;
        if (!process_request(stream, last, closed, nullptr) || closed || last ||
            requestOverBudget() != OverBudget::none || closeAfterAnswer())
            return false;
    } while (stream.hasBuffered() || nextRequestSoon(fd));
    return true;
}

std::string HttpServer::answer(const std::string& request) {
    MemoryStream stream(request);
    bool closed = false;
    process_request(stream, true, closed, nullptr);
    return stream.answer;
}

} // namespace burnboard::server
