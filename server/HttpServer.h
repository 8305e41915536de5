#pragma once

#include <httplib.h>

#include <string>

namespace burnboard::server {

struct ConnectionLimits {
    int readSeconds = 10;    // to receive a whole request, headers and body
    int writeSeconds = 10;   // to send a whole answer
    size_t workers = 128;    // connections served at once
    size_t maxWaiting = 512; // accepted connections waiting for a worker; more are told to retry
};

// httplib::Server with a deadline per request instead of per read, so a client that trickles
// bytes cannot hold a worker for long, and with a bounded queue of waiting connections.
class HttpServer : public httplib::Server {
public:
    explicit HttpServer(ConnectionLimits limits = {});

    // One raw HTTP request through parsing, routing and the handlers, without a socket; the
    // raw answer. For the fuzzer.
    std::string answer(const std::string& request);

private:
    bool process_and_close_socket(socket_t sock) override;
    ConnectionLimits m_limits;
};

} // namespace burnboard::server
