// Feeds well-formed HTTP requests with arbitrary method, path, query and body through the
// server's parsing, routing and handlers, on a throw-away database. Any 5xx is a fault.
#include "HttpRoutes.h"
#include "HttpServer.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>

namespace {

constexpr std::string_view methods[] = {"GET", "POST", "PUT", "DELETE", "HEAD", "OPTIONS", "PATCH", "POST"};
// Two users that always exist, so ids in paths and bodies can name someone.
constexpr char ana[] = "0A7E3F00-1111-4222-8333-444455556666";
constexpr char bo[] = "0B7E3F00-1111-4222-8333-444455556666";

struct Backend {
    QTemporaryDir dir;
    burnboard::server::LeaderboardService service{dir.filePath("fuzz.sqlite3").toStdString(),
                                                  burnboard::server::Limits{0, 0, 100, 1 << 20}};
    burnboard::server::HttpServer http;
    Backend() {
        burnboard::server::installRoutes(http, service);
        for (const auto& [id, handle, code] : {std::tuple{ana, "ana", "AAAAAAAA"}, std::tuple{bo, "bo", "BBBBBBBB"}})
            http.answer(request("POST", "/users", "",
                                std::string(R"({"userId":")") + id + R"(","handle":")" + handle +
                                    R"(","inviteCode":")" + code + R"("})"));
    }

    // Bytes that cannot stand in a request target are percent-encoded, so the request stays well formed.
    static std::string target(std::string_view text) {
        std::string out;
        for (unsigned char c : text) {
            if (c > 0x20 && c < 0x7f && c != '#') {
                out += static_cast<char>(c);
            } else {
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", c);
                out += escaped;
            }
        }
        return out;
    }

    static std::string request(std::string_view method, std::string_view path, std::string_view query,
                               std::string_view body) {
        std::string text(method);
        text += " /" + target(path.substr(path.starts_with('/') ? 1 : 0));
        if (!query.empty())
            text += "?" + target(query);
        text += " HTTP/1.1\r\nHost: fuzz\r\nContent-Type: application/json\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n";
        text += body;
        return text;
    }
};

// "{A}" and "{B}" stand for the two users' ids, so short inputs reach the handlers' inner paths.
std::string expand(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 3) == "{A}" || text.substr(i, 3) == "{B}") {
            out += text[i + 1] == 'A' ? ana : bo;
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Backend backend;
    if (size == 0)
        return 0;
    // The first byte picks the method; then path, query and body, separated by newlines.
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t pathEnd = std::min(input.find('\n'), input.size());
    const std::string_view rest = input.substr(std::min(pathEnd + 1, input.size()));
    const size_t queryEnd = std::min(rest.find('\n'), rest.size());
    const std::string path = expand(input.substr(0, pathEnd));
    const std::string query = expand(rest.substr(0, queryEnd));
    const std::string body = expand(rest.substr(std::min(queryEnd + 1, rest.size())));

    const std::string answer = backend.http.answer(Backend::request(methods[data[0] & 7], path, query, body));
    // "HTTP/1.1 NNN ..."
    if (answer.size() < 12 || answer.compare(0, 9, "HTTP/1.1 ") != 0 || answer[9] == '5') {
        std::fprintf(stderr, "answer: %.200s\n", answer.c_str());
        std::abort();
    }
    return 0;
}
