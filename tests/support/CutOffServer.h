#pragma once

#include <QUrl>

#include <atomic>
#include <string>
#include <thread>

namespace burnboard::test {

// A loopback server whose answers stop part way: it reads a request, writes `prefix` (the
// headers and the start of a body) and then closes the connection, or keeps it open and
// silent until the server goes away.
class CutOffServer {
public:
    enum class Then { close, stall };
    CutOffServer(std::string prefix, Then then);
    ~CutOffServer();
    QUrl baseURL() const;

private:
    void serve();
    std::string m_prefix;
    Then m_then;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace burnboard::test
