#include "JoinPage.h"
#include "model/JoinLink.h"
#include "support/Await.h"
#include "support/ServerProcess.h"
#include "sync/SyncClient.h"

#include <httplib.h>

#include <QNetworkAccessManager>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace burnboard;
using burnboard::test::await;
using burnboard::test::ServerProcess;

namespace {

UserProfile registered(const ServerProcess& server, const QString& handle, const QString& code) {
    QNetworkAccessManager network;
    SyncClient client(&network);
    return await(client.upsertUser({QUuid::createUuid(), handle, code, std::nullopt, QDateTime::currentDateTimeUtc()},
                                   server.url()));
}

// The app link behind the page's button, as a browser would follow it.
std::optional<JoinLink> buttonLink(const std::string& page) {
    const auto match =
        QRegularExpression(QStringLiteral(R"(href="(burnboard:[^"]*)\")")).match(QString::fromStdString(page));
    if (!match.hasMatch())
        return std::nullopt;
    return JoinLink::parse(match.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&")));
}

} // namespace

TEST(JoinPage, AKnownCodeShowsWhoInvitesAndHandsTheInvitationToTheApp) {
    ServerProcess server;
    const UserProfile ana = registered(server, "ana", "ANAC2345");
    httplib::Client http("127.0.0.1", server.port());

    auto res = http.Get("/join/ANAC2345");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(res->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
    EXPECT_NE(res->body.find("@ana invites you to their Burnboard"), std::string::npos);
    EXPECT_EQ(res->body.find("<script"), std::string::npos);
    for (const QString& id : {ana.id.toString(QUuid::WithoutBraces), ana.id.toString(QUuid::WithoutBraces).toUpper()})
        EXPECT_EQ(res->body.find(id.toStdString()), std::string::npos) << "no id on a public page";
    const auto link = buttonLink(res->body);
    ASSERT_TRUE(link);
    EXPECT_EQ(*link, (JoinLink{server.url() + "/api", "ANAC2345"}));

    for (const char* path : {"/invites/ANAC2345", "/invites/anac2345"}) {
        res = http.Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200) << path;
        EXPECT_EQ(res->body, R"({"handle":"ana"})");
    }
    // A code read aloud and typed in small letters is the same code.
    res = http.Get("/join/anac2345");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    ASSERT_TRUE(buttonLink(res->body));
    EXPECT_EQ(buttonLink(res->body)->code, "ANAC2345");

    // Unknown or malformed codes get a plain 404 that repeats nothing of the address.
    for (const char* path : {"/join/ZZZZZZZZ", "/join/zzzzzzzz", "/join/%3Cscript%3E", "/invites/ZZZZZZZZ"}) {
        res = http.Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 404) << path;
        EXPECT_EQ(res->body.find("script"), std::string::npos) << path;
        EXPECT_EQ(QString::fromStdString(res->body).indexOf("zzzz", 0, Qt::CaseInsensitive), -1) << path;
    }
    // A Host header that could change the link's shape gets no page.
    res = http.Get("/join/ANAC2345", {{"Host", "evil.example\"><a href=x"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
}

TEST(JoinPage, TheButtonNamesTheAddressFriendsUse) {
    const struct {
        QStringList flags;
        httplib::Headers headers;
        const char* expected; // nullptr: the loopback address the test connects to
    } cases[] = {
        {{}, {{"Host", "board.example.org"}, {"X-Forwarded-Proto", "https"}}, "http://board.example.org/api"},
        {{"--trust-proxy=127.0.0.1"},
         {{"Host", "board.example.org"}, {"X-Forwarded-Proto", "https"}},
         "https://board.example.org/api"},
        {{"--trust-proxy=127.0.0.1"}, {{"Host", "board.example.org:8443"}}, "http://board.example.org:8443/api"},
        {{"--public-url=https://friends.example/board"},
         {{"Host", "ignored.example"}},
         "https://friends.example/board"},
        {{}, {}, nullptr},
    };
    for (const auto& c : cases) {
        ServerProcess server({}, c.flags);
        registered(server, "bo", "BBBC2345");
        httplib::Client http("127.0.0.1", server.port());
        const auto res = http.Get("/join/BBBC2345", c.headers);
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        const QString expected = c.expected ? QString::fromUtf8(c.expected) : server.url() + "/api";
        const QString page = QString::fromStdString(res->body);
        const auto link = buttonLink(res->body);
        if (expected.startsWith("http://") && !expected.startsWith("http://127.0.0.1")) {
            // Plain http to another machine: the app would refuse it, so there is no button,
            // and the page says why.
            EXPECT_FALSE(page.contains("burnboard://"));
            EXPECT_TRUE(page.contains("not reached over HTTPS"));
            EXPECT_TRUE(page.contains("<code>" + expected + "</code>")) << expected.toStdString();
            continue;
        }
        ASSERT_TRUE(link) << expected.toStdString();
        EXPECT_EQ(link->server, expected);
    }
}

TEST(JoinPage, TextIsEscapedForHtml) {
    const struct {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"quill", "quill"},
        {"<b>&\"'", "&lt;b&gt;&amp;&quot;&#39;"},
        {"émile_-", "émile_-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(server::htmlEscape(QString::fromUtf8(c.text)), c.escaped);
}
