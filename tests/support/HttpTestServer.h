#pragma once

#include <httplib.h>

#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace burnboard::test {

// A loopback HTTP server standing in for an outside service: it records every request and
// answers each one from a script (or with the last scripted answer when the script runs out).
class HttpTestServer {
public:
    struct Request {
        std::string method, path, body;
        httplib::Headers headers;
        std::string header(const std::string& name) const {
            auto it = headers.find(name);
            return it == headers.end() ? std::string() : it->second;
        }
        bool hasHeader(const std::string& name) const { return headers.count(name) > 0; }
    };
    struct Answer {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        httplib::Headers headers = {};
    };

    HttpTestServer();
    ~HttpTestServer();

    QUrl baseURL() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }
    int port() const { return m_port; }
    void script(std::vector<Answer> answers);
    // Computes each answer from the request instead.
    void respondWith(std::function<Answer(const Request&)> responder);
    std::vector<Request> requests() const;

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::deque<Answer> m_script;
    Answer m_last{200, "{}"};
    std::function<Answer(const Request&)> m_responder;
    std::vector<Request> m_requests;
};

} // namespace burnboard::test
