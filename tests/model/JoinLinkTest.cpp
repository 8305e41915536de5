/*
 * Checks how an invitation travels as text: what JoinLink::parse accepts from a paste or a click,
 * what inviteURL and appURL hand out, and what opening a link leads to. Parsing gives a server and
 * a code or refuses with an error; joinStep then compares that server with the app's own backend.
 * One rule runs through the cases: plain http is accepted for this machine or a private network,
 * and any other server needs https. The tests are mainly tables of text and expected result, and
 * some feed written links back into parse.
 */
#include "model/JoinLink.h"

#include <gtest/gtest.h>

using namespace burnboard;

namespace {

// text is the input as pasted, percent-encoding included, while server and code are what must
// remain after decoding and normalizing.
struct ParseCase {
    const char* text;
    const char* server; // nullptr: refused
    const char* code;
};

} // namespace

TEST(JoinLink, ParsesBothFormsAndRefusesEverythingElse) {
    const ParseCase cases[] = {
        // The join page's button and the page's own address.
        {"burnboard://join?server=https%3A%2F%2Fboard.example.org%2Fapi&code=ABCD2345", "https://board.example.org/api",
         "ABCD2345"},
        {"burnboard://join?code=ABCD2345&server=https://board.example.org/api", "https://board.example.org/api",
         "ABCD2345"},
        {"  https://board.example.org/join/ABCD2345\n", "https://board.example.org/api", "ABCD2345"},
        {"https://board.example.org:8443/join/ABCD2345", "https://board.example.org:8443/api", "ABCD2345"},
        // A trailing slash, as chat programs add; codes in either case.
        {"https://board.example.org/join/ABCD2345/", "https://board.example.org/api", "ABCD2345"},
        {"https://board.example.org/join/abcd2345", "https://board.example.org/api", "ABCD2345"},
        {"burnboard://join?server=https%3A%2F%2Fb.example&code=abCD2345", "https://b.example", "ABCD2345"},
        // Plain http only to this machine or a private network.
        {"http://127.0.0.1:8787/join/ABCD2345", "http://127.0.0.1:8787/api", "ABCD2345"},
        {"burnboard://join?server=http%3A%2F%2Flocalhost%3A9000&code=ABCD2345", "http://localhost:9000", "ABCD2345"},
        {"burnboard://join?server=http%3A%2F%2F%5B%3A%3A1%5D%3A9000&code=ABCD2345", "http://[::1]:9000", "ABCD2345"},
        {"burnboard://join?server=http%3A%2F%2F192.168.1.2%3A8787&code=ABCD2345", "http://192.168.1.2:8787",
         "ABCD2345"},
        {"http://10.0.0.5/join/ABCD2345", "http://10.0.0.5/api", "ABCD2345"},
        {"http://172.16.4.1/join/ABCD2345", "http://172.16.4.1/api", "ABCD2345"},
        {"http://172.31.255.1/join/ABCD2345", "http://172.31.255.1/api", "ABCD2345"},
        {"http://[fd12:3456::1]:8787/join/ABCD2345", "http://[fd12:3456::1]:8787/api", "ABCD2345"},
        {"http://[fe80::1]/join/ABCD2345", "http://[fe80::1]/api", "ABCD2345"},
        {"http://nas.local:8787/join/ABCD2345", "http://nas.local:8787/api", "ABCD2345"},
        {"http://board.lan/join/ABCD2345", "http://board.lan/api", "ABCD2345"},
        {"http://board.home.arpa/join/ABCD2345", "http://board.home.arpa/api", "ABCD2345"},
        {"http://board.example.org/join/ABCD2345", nullptr, nullptr},
        {"http://172.32.0.1/join/ABCD2345", nullptr, nullptr},
        {"http://8.8.8.8/join/ABCD2345", nullptr, nullptr},
        {"http://[2001:db8::1]/join/ABCD2345", nullptr, nullptr},
        {"http://local/join/ABCD2345", nullptr, nullptr},
        {"http://lan.example.org/join/ABCD2345", nullptr, nullptr},
        {"burnboard://join?server=http%3A%2F%2F127.0.0.1.evil.example&code=ABCD2345", nullptr, nullptr},
        {"burnboard://join?server=http%3A%2F%2F192.168.1.2.nip.io&code=ABCD2345", nullptr, nullptr},
        // Codes: exactly eight of the alphabet, no 0/1/I/O.
        {"https://board.example.org/join/ABCD0123", nullptr, nullptr},
        {"https://board.example.org/join/ABCD234", nullptr, nullptr},
        {"https://board.example.org/join/ABCD23456", nullptr, nullptr},
        // Eight characters, one beyond Latin-1 (whose Latin-1 form would be the end of a C string).
        {"burnboard://join?server=https%3A%2F%2Fb.example&code=ABCD%C4%80234", nullptr, nullptr},
        // Anything odd about the shape.
        {"burnboard://join?server=https%3A%2F%2Fb.example&code=ABCD2345&code=WXYZ2345", nullptr, nullptr},
        {"burnboard://join?server=https%3A%2F%2Fb.example&code=ABCD2345&then=x", nullptr, nullptr},
        {"burnboard://join?code=ABCD2345", nullptr, nullptr},
        {"burnboard://leave?server=https%3A%2F%2Fb.example&code=ABCD2345", nullptr, nullptr},
        {"burnboard://join/extra?server=https%3A%2F%2Fb.example&code=ABCD2345", nullptr, nullptr},
        {"burnboard://join?server=https%3A%2F%2Fuser%3Apw%40b.example&code=ABCD2345", nullptr, nullptr},
        {"burnboard://join?server=https%3A%2F%2Fb.example%2F%3Fx%3D1&code=ABCD2345", nullptr, nullptr},
        {"burnboard://join?server=file%3A%2F%2F%2Fetc%2Fpasswd&code=ABCD2345", nullptr, nullptr},
        {"https://board.example.org/join/ABCD2345?x=1", nullptr, nullptr},
        {"https://board.example.org/api/join/ABCD2345", nullptr, nullptr},
        {"ftp://board.example.org/join/ABCD2345", nullptr, nullptr},
        {"ABCD2345", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const auto link = JoinLink::parse(QString::fromUtf8(c.text), &error);
        if (!c.server) {
            EXPECT_FALSE(link);
            // A refusal has to come with a message, since the caller otherwise has nothing to
            // show.
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        // Must be an ASSERT, because the lines below read through link, which is empty after a
        // refusal.
        ASSERT_TRUE(link) << error.toStdString();
        EXPECT_EQ(link->server.toStdString(), c.server);
        EXPECT_EQ(link->code.toStdString(), c.code);
    }
    // The run of A's alone is maxLength long, so the whole text is past the limit. The error
    // argument is left out, which parse allows.
    EXPECT_FALSE(JoinLink::parse(QStringLiteral("https://b.example/join/") + QString(JoinLink::maxLength, 'A')));
}

// The header copies a link, the friends card shows the code to read aloud, and either may be
// pasted anywhere an invitation is taken.
TEST(JoinLink, ABareCodeIsAnInvitationToTheServerItWasGivenFor) {
    const QString server = QStringLiteral("https://board.example.org/api");
    // Space around a code is dropped and its letters are raised to upper case, but a space inside
    // it is refused. The alphabet and the length of eight apply as they do in a link.
    const struct {
        const char* text;
        const char* code; // nullptr: refused
    } cases[] = {
        {"ABCD2345", "ABCD2345"}, {" abcd2345\n", "ABCD2345"}, {"\tAbCd2345 ", "ABCD2345"},
        {"ABCD0123", nullptr},    {"ABCD234", nullptr},        {"AB CD2345", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto link = JoinLink::parse(QString::fromUtf8(c.text), nullptr, server);
        if (!c.code) {
            EXPECT_FALSE(link);
            continue;
        }
        ASSERT_TRUE(link);
        EXPECT_EQ(*link, (JoinLink{server, QString::fromUtf8(c.code)}));
    }
    QString error;
    // The code is good here, so the refusal comes from the server passed in: it must meet the same
    // rule on plain http as a server named in a link.
    EXPECT_FALSE(JoinLink::parse(QStringLiteral("ABCD2345"), &error, QStringLiteral("http://board.example.org")));
    EXPECT_EQ(error, "This server uses plain http on a public address, where anyone on the way could read your id: "
                     "it needs HTTPS.");
    // The server passed in stands in for a missing one and does not override the link's own.
    const auto link = JoinLink::parse(QStringLiteral("https://other.example/join/WXYZ2345"), nullptr, server);
    ASSERT_TRUE(link) << "a link keeps its own server";
    EXPECT_EQ(link->server, "https://other.example/api");
}

// Writing a link with appURL and parsing it must give the same server and code, including a server
// with a port or with an encoded & in its path, which must not split the query.
TEST(JoinLink, TheAppLinkReadsBackAsItself) {
    for (const char* server : {"https://board.example.org/api", "http://127.0.0.1:8787", "https://b.example/a%26b?"}) {
        const JoinLink link{QString::fromUtf8(server), QStringLiteral("WXYZ2345")};
        const auto back = JoinLink::parse(link.appURL());
        // The third server ends in a bare question mark, which QUrl counts as a query even though
        // it is empty. parse refuses servers with a query, so this one must not read back.
        if (QUrl(link.server).hasQuery()) {
            EXPECT_FALSE(back) << server;
            continue;
        }
        ASSERT_TRUE(back) << link.appURL().toStdString();
        EXPECT_EQ(*back, link);
    }
}

TEST(JoinLink, InviteURLIsTheBackendOriginWithTheCode) {
    // The result keeps scheme, host and port and replaces the path, so /api disappears. A user
    // name and password in the backend address are left out too, since the link is given to
    // others. Text that is no usable URL gives an empty result, not a broken link.
    const struct {
        const char* backend;
        const char* expected;
    } cases[] = {
        {"https://board.example.org/api", "https://board.example.org/join/ABCD2345"},
        {"https://board.example.org:8443/api/", "https://board.example.org:8443/join/ABCD2345"},
        {" http://127.0.0.1:8787 ", "http://127.0.0.1:8787/join/ABCD2345"},
        {"https://user:pw@board.example.org/api", "https://board.example.org/join/ABCD2345"},
        {"not a url", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JoinLink::inviteURL(QString::fromUtf8(c.backend), QStringLiteral("ABCD2345")).toStdString(),
                  c.expected)
            << c.backend;
    // What the app hands out opens the same join in the friend's app.
    const auto opened = JoinLink::parse(
        JoinLink::inviteURL(QStringLiteral("https://board.example.org/api"), QStringLiteral("ABCD2345")));
    ASSERT_TRUE(opened);
    // The path was dropped on the way out and /api added on the way in, so the two are compared as
    // servers and not as text.
    EXPECT_TRUE(JoinLink::sameServer(opened->server, QStringLiteral("https://board.example.org/api")));
}

TEST(JoinLink, WhatOpeningALinkDoes) {
    const JoinLink link{QStringLiteral("https://board.example.org/api"), QStringLiteral("ABCD2345")};
    // The questions have an order. Without a profile the answer is onboard, even if the code
    // matches. Then the server is compared: letter case, the default port 443 and the path make no
    // difference, but another scheme or port does. The own code counts only on the same server, so
    // ABCD2345 with port 8443 leads to askToSwitch, not ownLink.
    const struct {
        bool hasProfile;
        const char* backend;
        const char* ownCode;
        JoinStep expected;
    } cases[] = {
        {false, "https://other.example/api", "", JoinStep::onboard},
        {false, "https://board.example.org/api", "ABCD2345", JoinStep::onboard},
        {true, "https://board.example.org/api", "WXYZ2345", JoinStep::askToRequest},
        {true, "https://BOARD.example.org:443/", "WXYZ2345", JoinStep::askToRequest},
        {true, "https://board.example.org/api", "ABCD2345", JoinStep::ownLink},
        {true, "http://board.example.org/api", "WXYZ2345", JoinStep::askToSwitch},
        {true, "https://board.example.org:8443/api", "ABCD2345", JoinStep::askToSwitch},
        {true, "https://other.example/api", "WXYZ2345", JoinStep::askToSwitch},
        {true, "", "WXYZ2345", JoinStep::askToSwitch},
    };
    for (const auto& c : cases)
        EXPECT_EQ(joinStep(link, c.hasProfile, QString::fromUtf8(c.backend), QString::fromUtf8(c.ownCode)), c.expected)
            << c.backend << " " << c.ownCode;
}

TEST(JoinLink, OnlyPlainHttpToAnotherMachineTravelsInTheClear) {
    const struct {
        const char* url;
        bool clear;
    } cases[] = {
        {"http://board.example.org/api", true},
        {"HTTP://192.168.1.20:8787", true},
        {" http://10.0.0.2:8787/api ", true},
        {"https://board.example.org/api", false},
        {"http://127.0.0.1:8787", false},
        {"http://localhost:8787/api", false},
        {"http://[::1]:8787", false},
        {"", false},
        {"not a url", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isUnencryptedRemote(QString::fromUtf8(c.url)), c.clear) << c.url;
}
