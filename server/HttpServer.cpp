#include "HttpServer.h"

#include "ClientError.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace burnboard::server {

namespace {

using Clock = std::chrono::steady_clock;

// Set while the accept thread hands over a connection that no worker can take.
thread_local bool refuseConnection = false;

class BoundedPool : public httplib::TaskQueue {
public:
    BoundedPool(size_t workers, size_t maxWaiting) : m_maxWaiting(maxWaiting) {
        for (size_t i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { work(); });
    }

    void enqueue(std::function<void()> task) override {
        {
            std::unique_lock lock(m_mutex);
            if (m_waiting.size() < m_maxWaiting) {
                m_waiting.push_back(std::move(task));
                m_ready.notify_one();
                return;
            }
        }
        // Run here, but only to answer "busy" and close: the task must run to close its socket.
        refuseConnection = true;
        task();
        refuseConnection = false;
    }

    void shutdown() override {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_ready.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [&] { return m_stopping || !m_waiting.empty(); });
                if (m_waiting.empty())
                    return;
                task = std::move(m_waiting.front());
                m_waiting.pop_front();
            }
            task();
        }
    }

    const size_t m_maxWaiting;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_waiting;
    std::vector<std::thread> m_threads;
    bool m_stopping = false;
};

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
    }

    // Waits for the next request of a kept-alive connection, giving up when the server stops.
    bool awaitRequest(int seconds, const std::atomic<socket_t>& listener) {
        const auto until = Clock::now() + std::chrono::seconds(seconds);
        while (m_used == m_filled && listener != INVALID_SOCKET) {
            if (Clock::now() >= until)
                return false;
            if (wait(POLLIN, 100))
                return true;
        }
        // Stopping: a request that has already arrived is still answered, even when it came
        // between the last look and the stop.
        pollfd arrived{m_sock, POLLIN, 0};
        return m_used < m_filled || ::poll(&arrived, 1, 0) > 0;
    }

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

    int m_sock;
    const ConnectionLimits& m_limits;
    Clock::time_point m_readDeadline = Clock::now();
    std::optional<Clock::time_point> m_writeDeadline;
    char m_buffer[4096];
    size_t m_used = 0;
    size_t m_filled = 0;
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

} // namespace

HttpServer::HttpServer(ConnectionLimits limits) : m_limits(limits) {
    new_task_queue = [limits] { return new BoundedPool(limits.workers, limits.maxWaiting); };
    set_keep_alive_timeout(5);
    (void)busyAnswer(); // made before the first connection is refused
}

bool HttpServer::process_and_close_socket(socket_t sock) {
    if (refuseConnection) {
        ::send(sock, busyAnswer().data(), busyAnswer().size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    } else {
        DeadlineStream stream(sock, m_limits);
        bool closed = false;
        for (size_t left = keep_alive_max_count_; left > 0 && !closed; --left) {
            if (!stream.awaitRequest(static_cast<int>(keep_alive_timeout_sec_), svr_sock_))
                break;
            stream.startRequest();
            if (!process_request(stream, left == 1, closed, nullptr))
                break;
        }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
}

std::string HttpServer::answer(const std::string& request) {
    MemoryStream stream(request);
    bool closed = false;
    process_request(stream, true, closed, nullptr);
    return stream.answer;
}

} // namespace burnboard::server
