// What keeps the server open to everyone: per-address limits, bounded memory, and deadlines
// for slow clients.
#include "BoardCache.h"
#include "ClientError.h"
#include "LeaderboardService.h"
#include "RateLimiter.h"
#include "model/CodingApp.h"
#include "support/ServerProcess.h"
#include "support/TestDatabase.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

using burnboard::server::BoardCache;
using burnboard::test::ServerProcess;
using Clock = std::chrono::steady_clock;

namespace {

std::string newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

std::string userBody(const std::string& id, const std::string& handle, const std::string& code) {
    return R"({"userId":")" + id + R"(","handle":")" + handle + R"(","inviteCode":")" + code + R"("})";
}

std::string requestBody(const std::string& from, const std::string& to) {
    return R"({"fromUserId":")" + from + R"(","handleOrInviteCode":")" + to + R"("})";
}

httplib::Headers forwardedFor(const std::string& address) { return {{"X-Forwarded-For", address}}; }

int status(const httplib::Result& res) { return res ? res->status : -1; }

std::string errorText(const httplib::Result& res) {
    return res ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body))
                     .object()
                     .value("error")
                     .toString()
                     .toStdString()
               : std::string("no answer");
}

// A new user of an in-process service; their id.
QString addUser(burnboard::server::LeaderboardService& service, const char* handle, const char* code) {
    const QString id = QString::fromStdString(newId());
    service.upsertUser(QJsonObject{{"userId", id}, {"handle", handle}, {"inviteCode", code}});
    return id;
}

// A raw connection to the server, for clients that misbehave; from another loopback address
// when given, as another client would come.
int connectTo(int port, const std::string& from = {}) {
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    if (!from.empty()) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &source.sin_addr);
        if (::bind(sock, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
            ::close(sock);
            return -1;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(sock);
        return -1;
    }
    return sock;
}

} // namespace

TEST(ServerLimits, NewAccountsPerAddress) {
    ServerProcess server({}, {"--accounts-per-hour", "2"});
    httplib::Client raw("127.0.0.1", server.port());
    const std::string first = newId();
    EXPECT_EQ(status(raw.Post("/users", userBody(first, "ana", "AAAAAAAA"), "application/json")), 200);
    EXPECT_EQ(status(raw.Post("/users", userBody(newId(), "bo", "BBBBBBBB"), "application/json")), 200);
    const auto refused = raw.Post("/users", userBody(newId(), "cy", "CCCCCCCC"), "application/json");
    EXPECT_EQ(status(refused), 429);
    EXPECT_EQ(errorText(refused), "Too many new accounts from your address; try again later.");
    // Updating an account is not creating one.
    EXPECT_EQ(status(raw.Post("/users", userBody(first, "ana", "AAAAAAAA"), "application/json")), 200);
    // Without a trusted proxy, the forwarded address is the client's own invention.
    EXPECT_EQ(status(raw.Post("/users", forwardedFor("203.0.113.9"), userBody(newId(), "dy", "DDDDDDDD"),
                              "application/json")),
              429);
}

TEST(ServerLimits, ForwardedAddressCountsOnlyFromTheTrustedProxy) {
    ServerProcess server({}, {"--accounts-per-hour", "1", "--trust-proxy", "127.0.0.1"});
    httplib::Client raw("127.0.0.1", server.port());
    const struct {
        const char* forwarded;
        int status;
    } cases[] = {
        {"203.0.113.1", 200},
        {"203.0.113.1", 429},
        {"203.0.113.2", 200},
        {"198.51.100.7, 203.0.113.1", 429}, // the proxy's own entry is the last one
        {"203.0.113.1, 203.0.113.3", 200},
        {"2001:db8:1:2::1", 200},
        {"2001:db8:1:2:ffff::9", 429}, // one subscriber holds a whole /64
        {"2001:db8:1:3::1", 200},
        {"::ffff:203.0.113.2", 429}, // an IPv4 address written as IPv6 is that address
    };
    char handle = 'a';
    for (const auto& c : cases) {
        const std::string name(3, handle++);
        EXPECT_EQ(status(raw.Post("/users", forwardedFor(c.forwarded), userBody(newId(), name, "AAAAAAAA"),
                                  "application/json")),
                  c.status)
            << c.forwarded;
    }
}

// On a dual-stack listener the proxy's IPv4 connection arrives as ::ffff:127.0.0.1, which once
// did not equal the trusted 127.0.0.1: everyone behind the proxy shared one rate bucket.
TEST(ServerLimits, TheTrustedProxyIsKnownWhicheverWayItsAddressIsWritten) {
    for (const char* trusted : {"127.0.0.1", "::ffff:127.0.0.1", "[::ffff:127.0.0.1]"}) {
        SCOPED_TRACE(trusted);
        ServerProcess server({}, {"--listen", "[::]:{port}", "--accounts-per-hour", "1", "--trust-proxy", trusted});
        httplib::Client raw("127.0.0.1", server.port());
        for (const auto& [forwarded, handle] : {std::pair{"203.0.113.1", "ana"}, std::pair{"203.0.113.2", "bo"}})
            EXPECT_EQ(status(raw.Post("/users", forwardedFor(forwarded), userBody(newId(), handle, "AAAAAAAA"),
                                      "application/json")),
                      200)
                << forwarded << " has a bucket of its own";
    }
}

// Invite codes could be guessed through the preview and the join page without a limit.
TEST(ServerLimits, InviteCodesLookedUpPerAddress) {
    ServerProcess server({}, {"--trust-proxy", "127.0.0.1"});
    httplib::Client raw("127.0.0.1", server.port());
    const auto lookUp = [&](const std::string& path, const char* from) {
        return status(raw.Get(path, forwardedFor(from)));
    };
    int answered = 0;
    while (answered < 200 && lookUp("/invites/ZZZZ2222", "203.0.113.9") == 404)
        ++answered;
    EXPECT_EQ(answered, 120) << "a person's share, then no more";
    EXPECT_EQ(lookUp("/invites/AAAAAAAA", "203.0.113.9"), 429);
    EXPECT_EQ(lookUp("/join/AAAAAAAA", "203.0.113.9"), 429) << "the page shares the limit";
    EXPECT_EQ(lookUp("/invites/AAAAAAAA", "203.0.113.10"), 404) << "another address has its own";
}

TEST(ServerLimits, FriendRequestsPerAddressAndPendingPerUser) {
    ServerProcess server({}, {"--requests-per-hour", "3", "--max-pending", "2", "--trust-proxy", "127.0.0.1"});
    httplib::Client raw("127.0.0.1", server.port());
    const std::string target = newId();
    ASSERT_EQ(status(raw.Post("/users", userBody(target, "target", "TTTTTTTT"), "application/json")), 200);
    std::vector<std::string> senders;
    for (const char* handle : {"one", "two", "three"}) {
        senders.push_back(newId());
        ASSERT_EQ(status(raw.Post("/users", userBody(senders.back(), handle, "AAAAAAAA"), "application/json")), 200);
    }
    const auto ask = [&](const std::string& from, const std::string& address) {
        return raw.Post("/friends/request", forwardedFor(address), requestBody(from, "target"), "application/json");
    };
    EXPECT_EQ(status(ask(senders[0], "203.0.113.1")), 200);
    EXPECT_EQ(status(ask(senders[1], "203.0.113.2")), 200);
    const auto full = ask(senders[2], "203.0.113.3");
    EXPECT_EQ(status(full), 429);
    EXPECT_EQ(errorText(full), "That user has too many unanswered friend requests; try again later.");
    // Repeating a request already waiting changes nothing and is not refused for the cap.
    EXPECT_EQ(status(ask(senders[0], "203.0.113.1")), 200);
    EXPECT_EQ(status(ask(senders[0], "203.0.113.1")), 200);
    const auto tooMany = ask(senders[0], "203.0.113.1");
    EXPECT_EQ(status(tooMany), 429);
    EXPECT_EQ(errorText(tooMany), "Too many friend requests from your address; try again later.");
}

// Two addresses, each with as many connections as one address may hold, once held every
// worker between them; one address alone never did.
TEST(ServerLimits, SlowClientsDoNotStallOthers) {
    ServerProcess server({}, {"--read-timeout", "3"});
    std::vector<int> slow;
    for (const char* from : {"127.0.0.2", "127.0.0.3"})
        for (int i = 0; i < 64; ++i) {
            const int sock = connectTo(server.port(), from);
            ASSERT_GE(sock, 0);
            ASSERT_EQ(::send(sock, "G", 1, MSG_NOSIGNAL), 1);
            slow.push_back(sock);
        }
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        // One more byte a second on each connection, never a whole request.
        while (!stop) {
            for (int sock : slow)
                ::send(sock, "E", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            for (int i = 0; i < 10 && !stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    httplib::Client raw("127.0.0.1", server.port());
    std::vector<long long> took;
    for (int i = 0; i < 20; ++i) {
        const auto begin = Clock::now();
        EXPECT_EQ(status(raw.Get("/healthz")), 200);
        took.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count());
        // Stalled behind a slow client it would wait for the 3-second read time-out; the
        // margin below that is for a machine busy with other tests.
        EXPECT_LT(took.back(), 2000) << "request " << i;
    }
    std::sort(took.begin(), took.end());
    EXPECT_LT(took[took.size() / 2], 1000) << "the median answer";
    // A trickling client is cut off once its request has taken longer than the read time-out.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    char byte;
    ssize_t got = -1;
    while (Clock::now() < deadline) {
        timeval wait{0, 200'000};
        ::setsockopt(slow[0], SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        got = ::recv(slow[0], &byte, 1, 0);
        if (got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            break;
    }
    stop = true;
    trickle.join();
    EXPECT_LE(got, 0) << "the server closed the trickling connection";
    EXPECT_TRUE(got == 0 || errno == ECONNRESET);
    for (int sock : slow)
        ::close(sock);
}

TEST(ServerLimits, ConnectionsBeyondTheQueueAreToldToRetry) {
    ServerProcess server({}, {"--workers", "1", "--max-waiting", "1"});
    // One connection holds the only worker with half a request; of three more requests, one
    // can wait and the others are answered at once.
    const int busy = connectTo(server.port());
    ASSERT_EQ(::send(busy, "GET /hea", 8, MSG_NOSIGNAL), 8);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // taken by the worker
    std::vector<pollfd> others;
    const std::string request = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
    for (int i = 0; i < 3; ++i) {
        others.push_back({connectTo(server.port()), POLLIN, 0});
        ASSERT_EQ(::send(others.back().fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    }
    ASSERT_GT(::poll(others.data(), others.size(), 5000), 0) << "no connection was answered";
    size_t refused = 0;
    for (const pollfd& other : others) {
        if (!(other.revents & POLLIN))
            continue;
        char answer[512] = {};
        const ssize_t got = ::recv(other.fd, answer, sizeof answer - 1, 0);
        ASSERT_GT(got, 0);
        const std::string text(answer, static_cast<size_t>(got));
        EXPECT_EQ(text.substr(0, 12), "HTTP/1.1 503") << text;
        EXPECT_NE(text.find(R"({"error":"The server is busy; try again soon."})"), std::string::npos) << text;
        ++refused;
    }
    EXPECT_GE(refused, 1u);
    ::close(busy);
    for (const pollfd& other : others)
        ::close(other.fd);
}

namespace {

// Sends `head`, then `piece` again and again (at most `most` bytes in all) until the server
// answers or closes; what it answered.
std::string answerToEndless(int port, const std::string& head, const std::string& piece, size_t most) {
    const int sock = connectTo(port);
    if (sock < 0)
        return "no connection";
    std::string answer;
    size_t sent = 0;
    const auto take = [&] {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::recv(sock, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0)
                return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            answer.append(buffer, static_cast<size_t>(got));
        }
    };
    bool closed = ::send(sock, head.data(), head.size(), MSG_NOSIGNAL) < 0;
    while (!closed && answer.empty() && sent < most) {
        pollfd target{sock, POLLOUT | POLLIN, 0};
        ::poll(&target, 1, 1000);
        if (target.revents & POLLIN) {
            closed = take();
            break;
        }
        const ssize_t n = ::send(sock, piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            break;
        sent += n > 0 ? static_cast<size_t>(n) : 0;
    }
    // What the server said before it closed.
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (!closed && Clock::now() < until) {
        pollfd target{sock, POLLIN, 0};
        ::poll(&target, 1, 200);
        closed = take();
    }
    ::close(sock);
    return answer;
}

} // namespace

// The library bounds a body only when it has a length and never counts header lines: 610 MB
// of chunks and 193 MB of headers were once read and held. One budget per request, whatever
// its framing.
TEST(ServerLimits, ARequestPastItsByteBudgetIsRefusedWhateverItsFraming) {
    ServerProcess server;
    const std::string chunk = "1000\r\n" + std::string(0x1000, 'x') + "\r\n";
    const struct {
        const char* what;
        std::string head;
        std::string piece;
        const char* status;
    } cases[] = {
        {"a chunked body without end",
         "POST /usage HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
         chunk, "HTTP/1.1 413"},
        {"a POST without a length", "POST /usage HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n\r\n",
         std::string(0x1000, 'x'), "HTTP/1.1 413"},
        {"header lines without end", "GET /healthz HTTP/1.1\r\nHost: x\r\n",
         "X-Filler: " + std::string(200, 'y') + "\r\n", "HTTP/1.1 431"},
        {"one endless header line", "GET /healthz HTTP/1.1\r\nX-Long: ", std::string(0x1000, 'z'), "HTTP/1.1 431"},
    };
    for (const auto& c : cases) {
        const std::string answer = answerToEndless(server.port(), c.head, c.piece, 64 << 20);
        EXPECT_EQ(answer.substr(0, 12), c.status) << c.what << ": " << answer.substr(0, 200);
        EXPECT_NE(answer.find(R"({"error":)"), std::string::npos) << c.what << ": a sentence, not a bare status";
    }
    // A request within the budget, chunked, still goes through.
    httplib::Client client("127.0.0.1", server.port());
    EXPECT_EQ(status(client.Get("/healthz")), 200);
}

// A length that is no length once held a worker for the whole read timeout, and a body
// declared too large was invited with 100 Continue.
TEST(ServerLimits, AnImpossibleOrTooLargeLengthIsRefusedAtOnce) {
    ServerProcess server({}, {"--read-timeout", "10"});
    const std::string post = "POST /users HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
    const struct {
        const char* what;
        std::string head;
        const char* status;
    } cases[] = {
        {"a negative length", post + "Content-Length: -1\r\n\r\n", "HTTP/1.1 400"},
        {"twenty digits", post + "Content-Length: 99999999999999999999\r\n\r\n", "HTTP/1.1 400"},
        {"a length with a sign", post + "Content-Length: +12\r\n\r\n", "HTTP/1.1 400"},
        {"more than a body may be", post + "Content-Length: 300000\r\n\r\n", "HTTP/1.1 413"},
        {"more than a body may be, asking first", post + "Content-Length: 300000\r\nExpect: 100-continue\r\n\r\n",
         "HTTP/1.1 413"},
    };
    for (const auto& c : cases) {
        const int sock = connectTo(server.port());
        ASSERT_GE(sock, 0);
        const auto start = Clock::now();
        ASSERT_EQ(::send(sock, c.head.data(), c.head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.head.size()));
        std::string answer;
        char buffer[4096];
        pollfd ready{sock, POLLIN, 0};
        while (::poll(&ready, 1, 3000) > 0) {
            const ssize_t got = ::recv(sock, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            answer.append(buffer, static_cast<size_t>(got));
        }
        ::close(sock);
        EXPECT_EQ(answer.substr(0, 12), c.status) << c.what << ": " << answer.substr(0, 200);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << c.what;
    }
}

// Idle connections once held every worker for their first byte: a real client waited 15 to
// 20 s or was told to retry. They wait without a worker now, and one address cannot hold more
// than its share.
TEST(ServerLimits, IdleConnectionsNeitherHoldWorkersNorCrowdOutOthers) {
    ServerProcess server({}, {"--workers", "4", "--connections-per-address", "50"});
    std::vector<int> idle;
    for (int address = 10; address < 20; ++address) {
        for (int i = 0; i < 50; ++i) {
            const int sock = connectTo(server.port(), "127.0.0." + std::to_string(address));
            ASSERT_GE(sock, 0);
            idle.push_back(sock);
        }
    }
    httplib::Client client("127.0.0.1", server.port());
    for (int i = 0; i < 10; ++i) {
        const auto begin = Clock::now();
        EXPECT_EQ(status(client.Get("/healthz")), 200);
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count(), 1000)
            << "request " << i << " beside " << idle.size() << " idle connections";
    }
    // The 51st connection of one address is closed at once, with a sentence.
    const int extra = connectTo(server.port(), "127.0.0.10");
    ASSERT_GE(extra, 0);
    pollfd target{extra, POLLIN, 0};
    ASSERT_EQ(::poll(&target, 1, 3000), 1) << "closed at once, not after the idle time";
    char answer[512] = {};
    const ssize_t got = ::recv(extra, answer, sizeof answer - 1, 0);
    EXPECT_EQ(std::string(answer, got > 0 ? static_cast<size_t>(got) : 0).substr(0, 12), "HTTP/1.1 503");
    ::close(extra);
    // And idle ones are closed after the idle time.
    pollfd first{idle.front(), POLLIN, 0};
    EXPECT_EQ(::poll(&first, 1, 10'000), 1);
    EXPECT_EQ(::recv(idle.front(), answer, sizeof answer, 0), 0);
    for (int sock : idle)
        ::close(sock);
}

// A transient accept() error (ENOBUFS) once ended the server with status 0, so the service
// manager's restart-on-failure never brought it back.
TEST(ServerLimits, AnAcceptErrorEndsTheServerWithAFailure) {
    // The leak checker cannot run under a tracer; the sanitizer build's server goes without it.
    ServerProcess server({}, {},
                         {"env", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1", "strace", "-f", "-qq", "-o",
                          "/dev/null", "-e", "trace=accept,accept4", "-e",
                          "inject=accept,accept4:error=ENOBUFS:when=4"});
    for (int i = 0; i < 6; ++i) {
        httplib::Client client("127.0.0.1", server.port());
        client.set_connection_timeout(1);
        (void)client.Get("/healthz");
    }
    EXPECT_TRUE(server.exitedWithFailure()) << "exited non-zero for the service manager to restart it";
}

TEST(BoardCache, StaysWithinItsBytesDroppingTheLeastRecentlyUsed) {
    const auto board = burnboard::server::Board::of(QByteArray(1000, 'x'));
    BoardCache cache(3500);
    cache.store("a", 1, 100, board, 0);
    cache.store("b", 1, 100, board, 0);
    cache.store("c", 1, 100, board, 0);
    ASSERT_TRUE(cache.find("a", 1, 0)); // a is now the most recent
    cache.store("d", 1, 100, board, 0);
    EXPECT_LE(cache.bytes(), 3500u);
    EXPECT_TRUE(cache.find("a", 1, 0));
    EXPECT_FALSE(cache.find("b", 1, 0)) << "the least recently used went";
    EXPECT_TRUE(cache.find("d", 1, 0));
    EXPECT_FALSE(cache.find("d", 2, 0)) << "an older generation is not served";
    EXPECT_FALSE(cache.find("a", 1, 100)) << "nor an expired board";
}

TEST(BoardCache, ExpiredBoardsAreDroppedWithoutBeingAskedFor) {
    BoardCache cache(1 << 20);
    for (int i = 0; i < 100; ++i)
        cache.store(QString::number(i), 1, 5, burnboard::server::Board::of(QByteArray(100, 'x')), 0);
    cache.store("late", 1, 15, burnboard::server::Board::of(QByteArray(100, 'x')), 10);
    EXPECT_EQ(cache.size(), 1u);
    cache.store("huge", 1, 15, burnboard::server::Board::of(QByteArray(2 << 20, 'x')), 10);
    EXPECT_FALSE(cache.find("huge", 1, 10)) << "a board larger than the whole budget is not kept";
}

// Boards are now kept until a write: one whose figure stops counting must not be served on
// as it was, nor under the same tag.
TEST(BoardCache, ABoardIsNotServedPastItsFirstFiguresPeriod) {
    burnboard::test::TestDatabase database;
    qint64 now = 1'800'000'000;
    burnboard::server::LeaderboardService service(database.path(), {}, [&] { return now; });
    const QString id = QString::fromStdString(newId());
    service.upsertUser(QJsonObject{{"userId", id}, {"handle", "ana"}, {"inviteCode", "AAAAAAAA"}});
    const auto stamp = [](qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(Qt::ISODate); };
    // Today's figure started a day minus 100 s ago; the month's goes on.
    service.uploadAggregates(QJsonObject{
        {"userId", id},
        {"handle", "ana"},
        {"aggregates",
         QJsonArray{
             QJsonObject{{"app", "Codex"}, {"timeframe", "Today"}, {"periodStart", stamp(now - 86'300)}, {"tokens", 7}},
             QJsonObject{
                 {"app", "Codex"}, {"timeframe", "Month"}, {"periodStart", stamp(now - 86'300)}, {"tokens", 9}}}}});
    const auto total = [](const burnboard::server::Board& board) {
        return QJsonDocument::fromJson(board.body).array().at(0).toObject().value("totalTokens").toInteger();
    };
    const auto today = service.leaderboard(id, "Today");
    const auto month = service.leaderboard(id, "Month");
    EXPECT_EQ(total(today), 7);
    now += 99;
    EXPECT_EQ(service.leaderboard(id, "Today").etag, today.etag) << "still current";
    now += 2;
    const auto later = service.leaderboard(id, "Today");
    EXPECT_EQ(total(later), 0) << "the day is over";
    EXPECT_NE(later.etag, today.etag);
    EXPECT_EQ(service.leaderboard(id, "Month").etag, month.etag) << "the month is not";
}

// Limits an attacker could turn against everyone else: a flood of addresses once made the
// limiter refuse every client, many addresses could fill the database with accounts, a huge
// picture made every board that shows it huge, and friends without end made a board without
// end.
TEST(ServerLimits, WhatManyAddressesOrOneUserCouldExhaustIsBounded) {
    // Each new address fills a bucket; past the most it keeps, old ones go instead of new
    // clients being refused.
    burnboard::server::RateLimiter limiter(1, 1);
    const auto now = burnboard::server::RateLimiter::Clock::now();
    for (int i = 0; i < 100'000; ++i)
        ASSERT_TRUE(limiter.take("flood-" + std::to_string(i), now));
    EXPECT_TRUE(limiter.take("a real client", now)) << "a flood of addresses locks nobody out";
    EXPECT_FALSE(limiter.take("a real client", now)) << "and the new client still has its limit";

    ServerProcess server({}, {"--trust-proxy", "127.0.0.1", "--accounts-in-all-per-hour", "3", "--max-friends", "1"});
    httplib::Client raw("127.0.0.1", server.port());
    std::vector<std::string> ids;
    const char* codes[] = {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DDDDDDDD"};
    for (int i = 0; i < 4; ++i) {
        ids.push_back(newId());
        const auto res =
            raw.Post("/users", forwardedFor("203.0.113." + std::to_string(i + 1)),
                     userBody(ids.back(), std::string("user") + char('a' + i), codes[i]), "application/json");
        EXPECT_EQ(status(res), i < 3 ? 200 : 429) << i;
        if (i == 3) {
            EXPECT_EQ(errorText(res), "Too many new accounts on this server; try again later.");
        }
    }
    // A picture the app would never make.
    const std::string picture = "data:image/jpeg;base64," + std::string(40 * 1024, 'A');
    EXPECT_EQ(status(raw.Post("/users",
                              R"({"userId":")" + ids[0] +
                                  R"(","handle":"usera","inviteCode":"AAAAAAAA","avatarDataURL":")" + picture + R"("})",
                              "application/json")),
              400);
    // One friend each at most: a second friendship is refused with a sentence.
    EXPECT_EQ(status(raw.Post("/friends/request", requestBody(ids[0], "userb"), "application/json")), 200);
    EXPECT_EQ(status(raw.Post("/friends/request", requestBody(ids[1], "usera"), "application/json")), 200);
    EXPECT_EQ(status(raw.Post("/friends/request", requestBody(ids[2], "usera"), "application/json")), 200);
    const auto friends = raw.Get("/friends/" + ids[0]);
    ASSERT_TRUE(friends);
    const QJsonArray list = QJsonDocument::fromJson(QByteArray::fromStdString(friends->body)).array();
    ASSERT_EQ(list.size(), 2);
    const QString pendingAlias = list[0].toObject().value("status") == "pending"
                                     ? list[0].toObject().value("id").toString()
                                     : list[1].toObject().value("id").toString();
    const auto accepted = raw.Post("/friends/respond",
                                   R"({"userId":")" + ids[0] + R"(","friendId":")" + pendingAlias.toStdString() +
                                       R"(","status":"accepted"})",
                                   "application/json");
    EXPECT_EQ(status(accepted), 409);
    EXPECT_EQ(errorText(accepted), "One of you has as many friends as a board can show (1).");
}

// Uploads, refused ones too, once noted every new assistant name in a process-wide list
// searched under one lock: 8,000 refused requests slowed every honest upload tenfold.
TEST(ServerLimits, AssistantNamesFromUploadsAreNotNotedProcessWide) {
    burnboard::test::TestDatabase database;
    burnboard::server::LeaderboardService service(database.path());
    const QString ana = addUser(service, "ana", "AAAAAAAA");
    const QString start = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    const auto upload = [&](const QString& user, const QString& prefix) {
        QJsonArray aggregates;
        for (int i = 0; i < 16; ++i)
            aggregates.append(QJsonObject{
                {"app", prefix + QString::number(i)}, {"timeframe", "Today"}, {"periodStart", start}, {"tokens", 1}});
        try {
            service.uploadAggregates(QJsonObject{{"userId", user}, {"handle", "x"}, {"aggregates", aggregates}});
            return 200;
        } catch (const burnboard::server::ClientError& error) {
            return error.status();
        }
    };
    const int before = burnboard::CodingApp::count();
    EXPECT_EQ(upload(QString::fromStdString(newId()), "Stranger "), 404) << "an unknown user";
    EXPECT_EQ(upload(ana, "Newer "), 200) << "names newer apps read are still kept";
    EXPECT_EQ(burnboard::CodingApp::count(), before);
    const QJsonArray board = QJsonDocument::fromJson(service.leaderboard(ana, "Today").body).array();
    EXPECT_EQ(board.at(0).toObject().value("breakdown").toObject().size(), 16);
}

// One account uploading ever new assistant names made its friends' boards 80,000 assistants
// long. A computer keeps 32 and a profile 64, those whose figures are newest.
TEST(ServerLimits, AProfileKeepsABoundedNumberOfAssistants) {
    burnboard::test::TestDatabase database;
    qint64 now = 1'800'000'000;
    burnboard::server::LeaderboardService service(database.path(), {}, [&] { return now; });
    const QString ana = addUser(service, "ana", "AAAAAAAA");
    const auto upload = [&](const QString& device, const QString& prefix) {
        QJsonArray aggregates;
        for (int i = 0; i < 16; ++i)
            aggregates.append(
                QJsonObject{{"app", QStringLiteral("%1 %2").arg(prefix).arg(i, 2, 10, QLatin1Char('0'))},
                            {"timeframe", "Month"},
                            {"periodStart", QDateTime::fromSecsSinceEpoch(now, Qt::UTC).toString(Qt::ISODate)},
                            {"tokens", 1}});
        service.uploadAggregates(
            QJsonObject{{"userId", ana}, {"deviceId", device}, {"handle", "ana"}, {"aggregates", aggregates}});
        now += 60;
    };
    const auto kept = [&] {
        const QJsonObject breakdown = QJsonDocument::fromJson(service.leaderboard(ana, "Month").body)
                                          .array()
                                          .at(0)
                                          .toObject()
                                          .value("breakdown")
                                          .toObject();
        QStringList prefixes;
        for (const QString& app : breakdown.keys())
            if (!prefixes.contains(app.section(' ', 0, 0)))
                prefixes << app.section(' ', 0, 0);
        return std::pair{breakdown.size(), prefixes};
    };
    const QString desk = QString::fromStdString(newId()), laptop = QString::fromStdString(newId()),
                  server = QString::fromStdString(newId());
    for (const char* prefix : {"A", "B", "C", "D", "E"})
        upload(desk, prefix);
    EXPECT_EQ(kept(), std::pair(qsizetype(32), QStringList{"D", "E"})) << "a computer keeps its newest 32";
    upload(laptop, "F");
    upload(laptop, "G");
    upload(server, "H");
    EXPECT_EQ(kept(), std::pair(qsizetype(64), QStringList{"E", "F", "G", "H"})) << "a profile its newest 64";
}

// 128 requests for one board at once once built it 128 times side by side (18.6 s, 990 MB).
TEST(ServerLimits, ABoardAskedForManyTimesAtOnceIsBuiltOnce) {
    burnboard::test::TestDatabase database;
    burnboard::server::LeaderboardService service(database.path());
    const QString ana = addUser(service, "ana", "AAAAAAAA");
    const std::uint64_t before = service.boardsBuilt();
    std::vector<std::thread> askers;
    std::vector<QByteArray> etags(64);
    std::atomic<size_t> ready{0};
    for (size_t i = 0; i < etags.size(); ++i)
        askers.emplace_back([&, i] {
            // All at once, as a burst of requests comes.
            ++ready;
            while (ready < etags.size())
                std::this_thread::yield();
            etags[i] = service.leaderboard(ana, "Today").etag;
        });
    for (std::thread& asker : askers)
        asker.join();
    EXPECT_EQ(service.boardsBuilt() - before, 1u);
    EXPECT_EQ(std::count(etags.begin(), etags.end(), etags.front()), std::ptrdiff_t(etags.size()));
}

// Every write once outdated every cached board on the server; now only those that show what
// it changed: an upload or a new handle their owner's and friends' boards, a friendship its two
// sides', a code its owner's.
TEST(BoardCache, AWriteOutdatesOnlyTheBoardsThatShowIt) {
    if (burnboard::test::TestDatabase::postgres())
        GTEST_SKIP() << "servers sharing PostgreSQL learn of each other's writes by one count";
    burnboard::test::TestDatabase database;
    burnboard::server::LeaderboardService service(database.path());
    const QString ana = addUser(service, "ana", "AAAAAAAA"), bo = addUser(service, "bo", "BBBBBBBB"),
                  cy = addUser(service, "cy", "CCCCCCCC"), dee = addUser(service, "dee", "DDDDDDDD");
    service.sendFriendRequest(QJsonObject{{"fromUserId", ana}, {"handleOrInviteCode", "bo"}});
    service.sendFriendRequest(QJsonObject{{"fromUserId", bo}, {"handleOrInviteCode", "ana"}});
    const auto rebuilt = [&] {
        const std::uint64_t before = service.boardsBuilt();
        for (const QString& viewer : {ana, bo, cy, dee})
            service.leaderboard(viewer, "Today");
        return service.boardsBuilt() - before;
    };
    EXPECT_EQ(rebuilt(), 4u);
    EXPECT_EQ(rebuilt(), 0u) << "all kept";
    const struct {
        const char* write;
        std::function<void()> run;
        std::uint64_t boards;
    } cases[] = {
        {"bo uploads: bo's and his friend ana's",
         [&] {
             service.uploadAggregates(QJsonObject{
                 {"userId", bo},
                 {"handle", "bo"},
                 {"aggregates",
                  QJsonArray{QJsonObject{{"app", "Codex"},
                                         {"timeframe", "Today"},
                                         {"periodStart", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                                         {"tokens", 5}}}}});
         },
         2},
        {"bo takes another handle: on his and ana's boards",
         [&] {
             service.upsertUser(QJsonObject{{"userId", bo}, {"handle", "bob"}, {"inviteCode", "BBBBBBBB"}});
         },
         2},
        {"cy asks ana",
         [&] {
             service.sendFriendRequest(QJsonObject{{"fromUserId", cy}, {"handleOrInviteCode", "ana"}});
         },
         2},
        {"ana accepts cy",
         [&] {
             service.respondToRequest(
                 QJsonObject{{"userId", ana}, {"friendId", service.alias(ana, cy)}, {"status", "accepted"}});
         },
         2},
        {"cy removes ana",
         [&] {
             service.removeFriend(QJsonObject{{"userId", cy}, {"friendId", service.alias(cy, ana)}});
         },
         2},
        {"dee makes a code for another computer",
         [&] {
             service.createTransferCode(QJsonObject{{"userId", dee}});
         },
         1},
    };
    for (const auto& c : cases) {
        c.run();
        EXPECT_EQ(rebuilt(), c.boards) << c.write;
    }
}
