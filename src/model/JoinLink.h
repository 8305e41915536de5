#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace burnboard {

// An invitation to a friend's board: the server to use and the inviter's code. It arrives as
// burnboard://join?server=…&code=… (the join page's button) or as the page's own address,
// <origin>/join/<CODE>, pasted or passed on the command line.
struct JoinLink {
    QString server;
    QString code;

    static inline const QString scheme = QStringLiteral("burnboard");
    // Longer text is no link of ours; it is refused before it is parsed.
    static constexpr qsizetype maxLength = 2048;

    // The link, or nothing with the reason in `error`. Codes are read in either case; a bare
    // code is an invitation to `serverOfCode` when one is given.
    static std::optional<JoinLink> parse(const QString& text, QString* error = nullptr,
                                         const std::optional<QString>& serverOfCode = std::nullopt);
    // burnboard://join?server=…&code=…
    QString appURL() const;
    // The server's host (with its port when not the scheme's own) for "Joining @x on <host>".
    QString host() const;

    // What the app may talk to: https anywhere, plain http only on this machine or a private
    // network.
    static bool isAcceptableServer(const QUrl& url);
    // This machine, or an address or name that stays on a private network: RFC 1918, IPv6
    // unique-local and link-local, .local, .lan and .home.arpa.
    static bool isPrivateHost(const QString& host);
    // <origin of backendURL>/join/<code>; empty when the backend URL is not a usable address.
    static QString inviteURL(const QString& backendURL, const QString& code);
    // Two addresses reach the same server (scheme, host and port; the path plays no part in
    // where requests go).
    static bool sameServer(const QString& a, const QString& b);
    static bool isInviteCode(const QString& code);

    friend bool operator==(const JoinLink&, const JoinLink&) = default;

private:
    // The link when its server is one the app may talk to; otherwise why not.
    static std::optional<JoinLink> checkedServer(JoinLink link, QString* error);
};

// A plain http:// address of another machine: ids and totals would cross the network
// readable by anyone on the way.
bool isUnencryptedRemote(const QString& url);

// What opening a link does, given the app's state.
enum class JoinStep {
    onboard,        // no profile yet: the first-start screen joins when it creates one
    askToRequest,   // same server: ask, then send the request
    askToSwitch,    // another server: ask, then switch, register there and send the request
    ownLink,        // the user's own code on the user's own server: nothing to do
    alreadyFriends, // the inviter is already an accepted friend on this server: nothing to do
};
JoinStep joinStep(const JoinLink& link, bool hasProfile, const QString& backendURL, const QString& ownInviteCode);

} // namespace burnboard
