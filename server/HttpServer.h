#pragma once

#include <httplib.h>

#include <atomic>
#include <string>

namespace burnboard::server {

class ConnectionRoom;

struct ConnectionLimits {
    int readSeconds = 10;      // to receive a whole request, headers and body
    int writeSeconds = 10;     // to send a whole answer
    size_t workers = 128;      // requests served at once
    size_t maxWaiting = 512;   // arrived requests waiting for a worker; more are told to retry
    size_t perAddress = 64;    // open connections per client address (IPv6: per /64)
    size_t total = 4096;       // open connections in all; a new one closes the longest idle
    int idleSeconds = 5;       // for the first request, and between kept-alive ones
    std::string exemptAddress; // the trusted proxy, whose connections are many clients
};

// httplib::Server with a deadline and a byte budget per request instead of per read, so a
// client that trickles bytes or sends without end cannot hold a worker for long; connections
// wait for their requests in a room without a thread (ConnectionRoom).
class HttpServer : public httplib::Server {
public:
    explicit HttpServer(ConnectionLimits limits = {});

    // bind_to_port with a backlog fit for bursts of new clients.
    bool bindTo(const std::string& host, int port);

    // One raw HTTP request through parsing, routing and the handlers, without a socket; the
    // raw answer. For the fuzzer.
    std::string answer(const std::string& request);

private:
    bool process_and_close_socket(socket_t sock) override;
    // Answers what arrived on a connection; true to keep it open.
    bool serve(int fd, size_t& served, bool stopping);

    ConnectionLimits m_limits;
    std::atomic<ConnectionRoom*> m_room = nullptr;
};

} // namespace burnboard::server
