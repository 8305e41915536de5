#include "HttpRoutes.h"

#include "AddressKey.h"

#include "JoinPage.h"

#include <QJsonDocument>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace burnboard::server {

namespace {

// Whether the client already holds this version: If-None-Match names its tag (weak or not) or "*".
bool clientHas(const httplib::Request& req, const QByteArray& etag) {
    if (!req.has_header("If-None-Match"))
        return false;
    for (QByteArray tag : QByteArray::fromStdString(req.get_header_value("If-None-Match")).split(',')) {
        tag = tag.trimmed();
        if (tag.startsWith("W/"))
            tag = tag.mid(2);
        if (tag == etag || tag == "*")
            return true;
    }
    return false;
}

// A JSON answer the client may keep: 304 without a body when it holds this version already.
void sendTagged(const httplib::Request& req, httplib::Response& res, const Board& answer) {
    res.set_header("ETag", answer.etag.toStdString());
    res.set_header("Cache-Control", "no-cache"); // kept, but asked about every time
    if (clientHas(req, answer.etag)) {
        res.status = 304;
        return;
    }
    res.set_content(answer.body.constData(), static_cast<size_t>(answer.body.size()), "application/json");
}

void sendJson(httplib::Response& res, int status, const QJsonDocument& document) {
    res.status = status;
    res.set_content(document.toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

void sendError(httplib::Response& res, int status, const QString& message, const QString& reason = {}) {
    QJsonObject body{{QStringLiteral("error"), message}};
    if (!reason.isEmpty())
        body.insert(QStringLiteral("reason"), reason);
    sendJson(res, status, QJsonDocument(body));
}

// The computer's key a request carries ("Authorization: Bearer …"); empty without one.
QString computerKey(const httplib::Request& req) {
    const std::string value = req.get_header_value("Authorization");
    constexpr std::string_view scheme = "Bearer ";
    if (value.size() <= scheme.size() || value.compare(0, scheme.size(), scheme) != 0)
        return {};
    return QString::fromStdString(value.substr(scheme.size())).trimmed();
}

QJsonValue parseBody(const httplib::Request& req) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &error);
    if (error.error != QJsonParseError::NoError)
        throw ClientError(400, QStringLiteral("The request body is not valid JSON."));
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// Runs one handler; client mistakes become their 4xx answer, anything else a 500 with no details.
// The log names the route, never the path: paths carry user ids, which are credentials.
// Whether the last request found the database out of reach: said once when it goes and once
// when it is back, not with every request in between.
std::atomic<bool> databaseAway = false;

template <typename Handler> httplib::Server::Handler guarded(const char* route, Handler handler) {
    return [route, handler](const httplib::Request& req, httplib::Response& res) {
        try {
            handler(req, res);
            if (databaseAway.exchange(false))
                std::fprintf(stderr, "burnboard-server: the database answers again\n");
        } catch (const ClientError& error) {
            sendError(res, error.status(), error.message(), error.reason());
        } catch (const UnavailableError& error) {
            if (!databaseAway.exchange(true))
                std::fprintf(stderr, "burnboard-server: the database cannot be used: %s\n", error.what());
            sendError(res, 503, QStringLiteral("The server's database is unavailable; try again soon."));
            res.set_header("Retry-After", "5");
        } catch (const std::exception& error) {
            std::fprintf(stderr, "burnboard-server: %s %s failed: %s\n", req.method.c_str(), route, error.what());
            sendError(res, 500, QStringLiteral("The server could not complete the request."));
        }
    };
}

} // namespace

std::string clientAddress(const httplib::Request& req, const std::string& trustedProxy) {
    if (trustedProxy.empty() || normalAddress(req.remote_addr) != trustedProxy || !req.has_header("X-Forwarded-For"))
        return addressKey(req.remote_addr);
    // The proxy appends the address it saw to the last line; whatever stands before it, in
    // that line or in earlier ones, the client wrote.
    std::string forwarded = req.get_header_value("X-Forwarded-For", req.get_header_value_count("X-Forwarded-For") - 1);
    const size_t comma = forwarded.rfind(',');
    if (comma != std::string::npos)
        forwarded.erase(0, comma + 1);
    const size_t begin = forwarded.find_first_not_of(' ');
    const size_t end = forwarded.find_last_not_of(' ');
    return addressKey(begin == std::string::npos ? req.remote_addr : forwarded.substr(begin, end - begin + 1));
}

namespace {
// What is wrong with a request's declared length before its body is read: nothing (0), a
// length that is no length (400), or one past what any request may send (413).
int lengthProblem(const httplib::Request& req) {
    if (!req.has_header("Content-Length"))
        return 0;
    const std::string length = req.get_header_value("Content-Length");
    if (length.empty() || length.size() > 18 ||
        !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 400;
    return std::stoull(length) > maxBodyBytes ? 413 : 0;
}

void refuseLength(int status, httplib::Response& res) {
    sendError(res, status,
              status == 413 ? QStringLiteral("The request body is larger than 256 KiB.")
                            : QStringLiteral("The request's length is not a number of bytes."));
    res.set_header("Connection", "close");
    closeAfterAnswer() = true;
}
} // namespace

void installRoutes(httplib::Server& http, LeaderboardService& service, const std::string& trustedProxy,
                   const std::string& publicURL) {
    http.set_payload_max_length(maxBodyBytes);
    // A body that may not be sent is refused before the client sends it, and a length that is
    // none is refused before a worker waits for bytes that never come.
    http.set_expect_100_continue_handler([](const httplib::Request& req, httplib::Response& res) {
        if (const int status = lengthProblem(req)) {
            refuseLength(status, res);
            return status;
        }
        return 100;
    });
    // Two lengths, or a length beside chunks, could be read one way here and another way by a
    // proxy in front.
    http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        const size_t lengths = req.get_header_value_count("Content-Length");
        if (lengths > 1 || (lengths == 1 && req.has_header("Transfer-Encoding"))) {
            sendError(res, 400, QStringLiteral("The request's length is given more than once."));
            res.set_header("Connection", "close");
            closeAfterAnswer() = true;
            return httplib::Server::HandlerResponse::Handled;
        }
        if (const int status = lengthProblem(req)) {
            refuseLength(status, res);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Small JSON answers: without this, Nagle's algorithm and delayed ACKs add ~40 ms to each.
    http.set_tcp_nodelay(true);

    http.Get("/healthz", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"status":"ok"})", "application/json");
    });
    http.Post("/users", guarded("/users", [&, trustedProxy](const httplib::Request& req, httplib::Response& res) {
                  sendJson(res, 200,
                           QJsonDocument(
                               service.upsertUser(parseBody(req), clientAddress(req, trustedProxy), computerKey(req))));
              }));
    http.Post("/friends/request",
              guarded("/friends/request", [&, trustedProxy](const httplib::Request& req, httplib::Response& res) {
                  sendJson(res, 200,
                           QJsonDocument(service.sendFriendRequest(parseBody(req), clientAddress(req, trustedProxy),
                                                                   computerKey(req))));
              }));
    http.Post("/friends/respond", guarded("/friends/respond", [&](const httplib::Request& req, httplib::Response& res) {
                  sendJson(res, 200, QJsonDocument(service.respondToRequest(parseBody(req), computerKey(req))));
              }));
    http.Post("/friends/decline-all",
              guarded("/friends/decline-all", [&](const httplib::Request& req, httplib::Response& res) {
                  sendJson(res, 200, QJsonDocument(service.declineAllRequests(parseBody(req), computerKey(req))));
              }));
    http.Post("/friends/remove", guarded("/friends/remove", [&](const httplib::Request& req, httplib::Response& res) {
                  sendJson(res, 200, QJsonDocument(service.removeFriend(parseBody(req), computerKey(req))));
              }));
    http.Get(R"(/friends/([^/]+))", guarded("/friends/{id}", [&](const httplib::Request& req, httplib::Response& res) {
                 const QJsonDocument list(service.friends(QString::fromStdString(req.matches[1]), computerKey(req)));
                 sendTagged(req, res, Board::of(list.toJson(QJsonDocument::Compact)));
             }));
    http.Post("/devices/code", guarded("/devices/code", [&](const httplib::Request& req, httplib::Response& res) {
                  sendJson(res, 200, QJsonDocument(service.createTransferCode(parseBody(req), computerKey(req))));
              }));
    http.Post("/devices/redeem",
              guarded("/devices/redeem", [&, trustedProxy](const httplib::Request& req, httplib::Response& res) {
                  sendJson(res, 200,
                           QJsonDocument(service.redeemTransferCode(parseBody(req), clientAddress(req, trustedProxy))));
              }));
    http.Post("/devices/rename", guarded("/devices/rename", [&](const httplib::Request& req, httplib::Response& res) {
                  sendJson(res, 200, QJsonDocument(service.renameDevice(parseBody(req), computerKey(req))));
              }));
    http.Post("/devices/remove", guarded("/devices/remove", [&](const httplib::Request& req, httplib::Response& res) {
                  sendJson(res, 200, QJsonDocument(service.removeDevice(parseBody(req), computerKey(req))));
              }));
    http.Get(R"(/devices/([^/]+))", guarded("/devices/{id}", [&](const httplib::Request& req, httplib::Response& res) {
                 sendJson(res, 200,
                          QJsonDocument(service.devices(QString::fromStdString(req.matches[1]), computerKey(req))));
             }));
    http.Post("/usage", guarded("/usage", [&](const httplib::Request& req, httplib::Response& res) {
                  sendJson(res, 200, QJsonDocument(service.uploadAggregates(parseBody(req), computerKey(req))));
              }));
    http.Get(R"(/leaderboard/([^/]+))",
             guarded("/leaderboard/{id}", [&](const httplib::Request& req, httplib::Response& res) {
                 sendTagged(req, res,
                            service.leaderboard(QString::fromStdString(req.matches[1]),
                                                QString::fromStdString(req.get_param_value("timeframe")),
                                                computerKey(req)));
             }));
    http.Get(R"(/invites/([^/]+))",
             guarded("/invites/{code}", [&, trustedProxy](const httplib::Request& req, httplib::Response& res) {
                 const auto handle =
                     service.inviterHandle(QString::fromStdString(req.matches[1]), clientAddress(req, trustedProxy));
                 if (!handle)
                     throw ClientError(404, QStringLiteral("No user has that invite code."));
                 sendJson(res, 200, QJsonDocument(QJsonObject{{QStringLiteral("handle"), *handle}}));
             }));
    http.Get(R"(/join/([^/]+))",
             guarded("/join/{code}", [&, trustedProxy, publicURL](const httplib::Request& req, httplib::Response& res) {
                 // A page for people: no scripts, nothing from elsewhere, no address passed on.
                 res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
                 res.set_header("Referrer-Policy", "no-referrer");
                 res.set_header("X-Content-Type-Options", "nosniff");
                 // Codes are read in either case, as friend requests read them.
                 const QString code = QString::fromStdString(req.matches[1]).toUpper();
                 std::optional<QString> handle;
                 try {
                     handle = service.inviterHandle(code, clientAddress(req, trustedProxy));
                 } catch (const ClientError& error) {
                     res.status = error.status();
                     res.set_content(busyInvitePage(), "text/html; charset=utf-8");
                     return;
                 }
                 const auto backend = publicBackendURL(req, publicURL, trustedProxy);
                 if (!handle || !backend) {
                     res.status = 404;
                     res.set_content(unknownInvitePage(), "text/html; charset=utf-8");
                     return;
                 }
                 res.set_content(joinPage(*handle, JoinLink{*backend, code}), "text/html; charset=utf-8");
             }));

    // Whatever matched no route, or a body over the limit: a JSON sentence instead of an empty page.
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // The connection layer stopped reading a request past its budget.
        if (requestOverBudget() == OverBudget::headers) {
            sendError(res, 431, QStringLiteral("The request's headers are larger than 16 KiB."));
            return;
        }
        if (requestOverBudget() == OverBudget::body) {
            sendError(res, 413, QStringLiteral("The request body is larger than 256 KiB."));
            return;
        }
        if (!res.body.empty())
            return;
        switch (res.status) {
        case 404: sendError(res, 404, QStringLiteral("There is nothing at this address.")); break;
        case 413: sendError(res, 413, QStringLiteral("The request body is larger than 256 KiB.")); break;
        case 400: sendError(res, 400, QStringLiteral("The request could not be read.")); break;
        default: sendError(res, res.status, QStringLiteral("The request failed (HTTP %1).").arg(res.status));
        }
    });
}

} // namespace burnboard::server
