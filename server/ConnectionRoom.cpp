#include "ConnectionRoom.h"

#include "AddressKey.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace burnboard::server {

namespace {

std::string peerKey(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    return addressKey(address);
}

} // namespace

ConnectionRoom::ConnectionRoom(RoomLimits limits, Serve serve, Refuse refuse)
    : m_limits(std::move(limits)), m_serve(std::move(serve)), m_refuse(std::move(refuse)),
      m_workersPerAddress(std::max<std::size_t>(1, m_limits.workers / 8)) {
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll < 0)
        throw std::runtime_error(std::string("cannot watch connections: ") + std::strerror(errno));
    m_watcher = std::thread([this] { watch(); });
    for (std::size_t i = 0; i < m_limits.workers; ++i)
        m_workers.emplace_back([this] { work(); });
}

ConnectionRoom::~ConnectionRoom() {
    stop();
    ::close(m_epoll);
}

bool ConnectionRoom::exempt(const std::string& address) const {
    return !m_limits.exemptAddress.empty() && address == m_limits.exemptAddress;
}

void ConnectionRoom::admit(int fd) {
    const std::string address = peerKey(fd);
    const std::lock_guard lock(m_mutex);
    if (m_stopping) {
        ::close(fd);
        return;
    }
    std::size_t& count = m_perAddress[address];
    if (count >= m_limits.perAddress && !exempt(address)) {
        if (count == 0)
            m_perAddress.erase(address);
        m_refuse(fd);
        ::close(fd);
        return;
    }
    // Full: the connection that has waited longest without sending anything makes room.
    if (m_open.size() >= m_limits.total) {
        if (m_idleOrder.empty()) {
            m_refuse(fd);
            ::close(fd);
            return;
        }
        const int oldest = m_idleOrder.begin()->second;
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, oldest, nullptr);
        closeConnection(oldest);
    }
    ++m_perAddress[address];
    m_open[fd] = Open{address, 0};
    rest(fd);
}

void ConnectionRoom::rest(int fd) {
    const auto now = Clock::now();
    m_idleSince[fd] = now;
    m_idleOrder.emplace(now, fd);
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = fd;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
        m_idleOrder.erase({now, fd});
        m_idleSince.erase(fd);
        closeConnection(fd);
    }
}

void ConnectionRoom::dispatch(int fd) {
    auto idle = m_idleSince.find(fd);
    m_idleOrder.erase({idle->second, fd});
    m_idleSince.erase(idle);
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    if (m_arrived.size() >= m_limits.maxWaiting) {
        refuseAndClose(fd);
        return;
    }
    m_arrived.push_back(fd);
    m_ready.notify_one();
}

void ConnectionRoom::closeConnection(int fd) {
    auto it = m_open.find(fd);
    if (it != m_open.end()) {
        auto count = m_perAddress.find(it->second.address);
        if (count != m_perAddress.end() && --count->second == 0)
            m_perAddress.erase(count);
        m_open.erase(it);
    }
    auto idle = m_idleSince.find(fd);
    if (idle != m_idleSince.end()) {
        m_idleOrder.erase({idle->second, fd});
        m_idleSince.erase(idle);
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

void ConnectionRoom::refuseAndClose(int fd) {
    m_refuse(fd);
    closeConnection(fd);
}

void ConnectionRoom::watch() {
    std::vector<epoll_event> events(256);
    for (;;) {
        const int n = ::epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()), 100);
        const std::lock_guard lock(m_mutex);
        for (int i = 0; i < n; ++i) {
            const int fd = events[static_cast<std::size_t>(i)].data.fd;
            if (m_idleSince.count(fd))
                dispatch(fd);
        }
        // Connections that sent nothing for too long.
        const auto limit = Clock::now() - std::chrono::seconds(m_limits.idleSeconds);
        while (!m_idleOrder.empty() && m_idleOrder.begin()->first <= limit) {
            const int fd = m_idleOrder.begin()->second;
            ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
            closeConnection(fd);
        }
        if (m_stopping) {
            // A request that arrived before the stop is still answered.
            std::vector<int> idle;
            for (const auto& [since, fd] : m_idleOrder)
                idle.push_back(fd);
            for (int fd : idle) {
                pollfd arrived{fd, POLLIN, 0};
                if (::poll(&arrived, 1, 0) > 0 && (arrived.revents & POLLIN)) {
                    dispatch(fd);
                } else {
                    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
                    closeConnection(fd);
                }
            }
            m_watchEnded = true;
            m_ready.notify_all();
            return;
        }
    }
}

std::deque<int>::iterator ConnectionRoom::nextServable() {
    for (auto it = m_arrived.begin(); it != m_arrived.end(); ++it) {
        const std::string& address = m_open[*it].address;
        if (exempt(address) || m_busy[address] < m_workersPerAddress)
            return it;
    }
    return m_arrived.end();
}

void ConnectionRoom::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        auto next = m_arrived.end();
        m_ready.wait(lock, [&] {
            next = nextServable();
            return next != m_arrived.end() || (m_watchEnded && m_arrived.empty());
        });
        if (next == m_arrived.end())
            return;
        const int fd = *next;
        m_arrived.erase(next);
        const std::string address = m_open[fd].address;
        ++m_busy[address];
        std::size_t served = m_open[fd].served;
        const bool stopping = m_stopping;
        lock.unlock();
        const bool keep = m_serve(fd, served, stopping);
        lock.lock();
        if (--m_busy[address] == 0)
            m_busy.erase(address);
        // A connection of this address may have been waiting for the worker just freed.
        if (!m_arrived.empty())
            m_ready.notify_all();
        m_open[fd].served = served;
        if (keep && !m_stopping)
            rest(fd);
        else
            closeConnection(fd);
    }
}

void ConnectionRoom::stop() {
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping && m_workers.empty())
            return;
        m_stopping = true;
    }
    if (m_watcher.joinable())
        m_watcher.join();
    for (std::thread& worker : m_workers)
        worker.join();
    const std::lock_guard lock(m_mutex);
    m_workers.clear();
    while (!m_open.empty())
        closeConnection(m_open.begin()->first);
}

} // namespace burnboard::server
