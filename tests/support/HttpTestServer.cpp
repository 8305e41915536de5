#include "HttpTestServer.h"

namespace burnboard::test {

HttpTestServer::HttpTestServer() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        Answer answer;
        std::function<Answer(const Request&)> responder;
        Request recorded{req.method, req.path, req.body, req.headers};
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(recorded);
            if (m_responder) {
                responder = m_responder;
            } else if (!m_script.empty()) {
                answer = m_script.front();
                m_script.pop_front();
                m_last = answer;
            } else {
                answer = m_last;
            }
        }
        if (responder)
            answer = responder(recorded); // outside the lock, so slow answers overlap
        res.status = answer.status;
        for (const auto& [name, value] : answer.headers)
            res.set_header(name, value);
        if (answer.status != 304)
            res.set_content(answer.body, answer.contentType.c_str());
    };
    m_server.Get(".*", handler);
    m_server.Post(".*", handler);
    m_server.Put(".*", handler);
    m_server.Delete(".*", handler);
    m_server.set_keep_alive_timeout(1);
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpTestServer::~HttpTestServer() {
    m_server.stop();
    m_thread.join();
}

void HttpTestServer::script(std::vector<Answer> answers) {
    std::lock_guard lock(m_mutex);
    m_script.assign(answers.begin(), answers.end());
}

void HttpTestServer::respondWith(std::function<Answer(const Request&)> responder) {
    std::lock_guard lock(m_mutex);
    m_responder = std::move(responder);
}

std::vector<HttpTestServer::Request> HttpTestServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

} // namespace burnboard::test
