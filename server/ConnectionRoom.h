#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace burnboard::server {

struct RoomLimits {
    std::size_t workers = 128;    // requests served at once
    std::size_t maxWaiting = 512; // arrived requests waiting for a worker; more are told to retry
    std::size_t perAddress = 64;  // open connections per client address (IPv6: per /64)
    std::size_t total = 4096;     // open connections in all; a new one closes the longest idle
    int idleSeconds = 5;          // for the first request, and between kept-alive ones
    std::string exemptAddress;    // the trusted proxy, whose connections are many clients
};

// Connections wait here without a thread until something arrives on them; only then does a
// worker serve them, and a kept-alive one comes back. Connections that send nothing cost a
// descriptor, never a worker.
class ConnectionRoom {
public:
    // Serves what arrived on a connection; true to keep it open. `served` counts its requests.
    using Serve = std::function<bool(int fd, std::size_t& served, bool stopping)>;
    // Says "busy" on a connection about to be closed.
    using Refuse = std::function<void(int fd)>;

    ConnectionRoom(RoomLimits limits, Serve serve, Refuse refuse);
    ~ConnectionRoom();
    ConnectionRoom(const ConnectionRoom&) = delete;
    ConnectionRoom& operator=(const ConnectionRoom&) = delete;

    // Takes a newly accepted connection, or closes it at once when its address has too many.
    void admit(int fd);
    // No more connections: those whose request has already arrived are still answered, the
    // others are closed, and every thread ends.
    void stop();

private:
    using Clock = std::chrono::steady_clock;
    struct Open {
        std::string address;
        std::size_t served = 0;
    };

    void watch();
    void work();
    // The first arrived connection a worker may take: none of an address that already holds
    // its share of the workers. m_arrived.end() when there is none.
    std::deque<int>::iterator nextServable(); // locked
    void rest(int fd);                        // locked
    void dispatch(int fd);                    // locked
    void closeConnection(int fd);             // locked
    void refuseAndClose(int fd);              // locked
    bool exempt(const std::string& address) const;

    const RoomLimits m_limits;
    const Serve m_serve;
    const Refuse m_refuse;
    int m_epoll = -1;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::unordered_map<int, Open> m_open;
    std::map<std::string, std::size_t> m_perAddress;
    // Workers busy per address, and how many one address may hold: a few addresses that send
    // their requests a byte at a time cannot hold every worker.
    std::map<std::string, std::size_t> m_busy;
    const std::size_t m_workersPerAddress;
    std::unordered_map<int, Clock::time_point> m_idleSince;
    std::set<std::pair<Clock::time_point, int>> m_idleOrder;
    std::deque<int> m_arrived;
    bool m_stopping = false;
    bool m_watchEnded = false;
    std::thread m_watcher;
    std::vector<std::thread> m_workers;
};

} // namespace burnboard::server
