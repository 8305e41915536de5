#include "JoinLink.h"

#include "InviteCode.h"

#include <cstring>

#include <QStringList>
#include <QUrlQuery>

namespace burnboard {

namespace {

bool fail(QString* error, const QString& reason) {
    if (error)
        *error = reason;
    return false;
}

bool isLoopback(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    if (host == QStringLiteral("::1"))
        return true;
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4 || parts[0] != QStringLiteral("127"))
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0 || value > 255 || part.size() > 3)
            return false;
    }
    return true;
}

QString origin(const QUrl& url) {
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}

} // namespace

bool JoinLink::isInviteCode(const QString& code) {
    if (code.size() != InviteCode::length)
        return false;
    for (QChar c : code)
        if (c.unicode() == 0 || c.unicode() > 127 || !std::strchr(InviteCode::alphabet, c.toLatin1()))
            return false;
    return true;
}

bool JoinLink::isAcceptableServer(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("https") || (scheme == QStringLiteral("http") && isLoopback(url.host()));
}

std::optional<JoinLink> JoinLink::parse(const QString& text, QString* error) {
    const QString trimmed = text.trimmed();
    const QString notALink = QStringLiteral("This is not a Burnboard invite link.");
    if (trimmed.isEmpty() || trimmed.size() > maxLength) {
        fail(error, notALink);
        return std::nullopt;
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid()) {
        fail(error, notALink);
        return std::nullopt;
    }
    JoinLink link;
    if (url.scheme().compare(scheme, Qt::CaseInsensitive) == 0) {
        if (url.host() != QStringLiteral("join") || !(url.path().isEmpty() || url.path() == QStringLiteral("/"))
            || url.hasFragment() || !url.userInfo().isEmpty() || url.port() != -1) {
            fail(error, notALink);
            return std::nullopt;
        }
        bool seenServer = false, seenCode = false;
        for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
            bool& seen = key == QStringLiteral("server") ? seenServer : seenCode;
            // An unknown or repeated parameter makes the link ambiguous.
            if ((key != QStringLiteral("server") && key != QStringLiteral("code")) || seen) {
                fail(error, notALink);
                return std::nullopt;
            }
            seen = true;
            (key == QStringLiteral("server") ? link.server : link.code) = value;
        }
    } else {
        // The join page's own address: <origin>/join/<CODE>. Its server is the origin's /api.
        const QString scheme = url.scheme().toLower();
        const QStringList parts = url.path().split(QLatin1Char('/'));
        if ((scheme != QStringLiteral("https") && scheme != QStringLiteral("http")) || parts.size() != 3
            || !parts[0].isEmpty() || parts[1] != QStringLiteral("join") || url.hasQuery() || url.hasFragment()) {
            fail(error, notALink);
            return std::nullopt;
        }
        link.server = origin(url) + QStringLiteral("/api");
        link.code = parts[2];
    }
    if (!isInviteCode(link.code)) {
        fail(error, QStringLiteral("The invite code in this link is not valid."));
        return std::nullopt;
    }
    const QUrl server(link.server, QUrl::StrictMode);
    if (link.server.isEmpty() || !server.isValid() || server.host().isEmpty()) {
        fail(error, QStringLiteral("The server address in this link is not valid."));
        return std::nullopt;
    }
    if (!isAcceptableServer(server)) {
        fail(error, QStringLiteral("The server in this link is not reached over HTTPS."));
        return std::nullopt;
    }
    link.server = server.toString(QUrl::FullyEncoded);
    return link;
}

QString JoinLink::appURL() const {
    return scheme + QStringLiteral("://join?server=") + QString::fromLatin1(QUrl::toPercentEncoding(server))
           + QStringLiteral("&code=") + QString::fromLatin1(QUrl::toPercentEncoding(code));
}

QString JoinLink::host() const {
    const QUrl url(server);
    const int port = url.port();
    const bool defaultPort = port == -1 || (url.scheme() == QStringLiteral("https") && port == 443)
                             || (url.scheme() == QStringLiteral("http") && port == 80);
    return defaultPort ? url.host() : url.host() + QLatin1Char(':') + QString::number(port);
}

QString JoinLink::inviteURL(const QString& backendURL, const QString& code) {
    const QUrl url(backendURL.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QStringLiteral("https") && scheme != QStringLiteral("http"))
        || !isInviteCode(code))
        return {};
    return origin(url) + QStringLiteral("/join/") + code;
}

bool JoinLink::sameServer(const QString& a, const QString& b) {
    const QUrl x(a.trimmed()), y(b.trimmed());
    const auto port = [](const QUrl& url) { return url.port(url.scheme().toLower() == QStringLiteral("https") ? 443 : 80); };
    return x.isValid() && y.isValid() && x.scheme().toLower() == y.scheme().toLower()
           && x.host().toLower() == y.host().toLower() && port(x) == port(y);
}

bool isUnencryptedRemote(const QString& url) {
    const QUrl parsed(url.trimmed());
    return parsed.isValid() && parsed.scheme().toLower() == QStringLiteral("http") && !parsed.host().isEmpty()
           && !isLoopback(parsed.host());
}

JoinStep joinStep(const JoinLink& link, bool hasProfile, const QString& backendURL, const QString& ownInviteCode) {
    if (!hasProfile)
        return JoinStep::onboard;
    if (!JoinLink::sameServer(link.server, backendURL))
        return JoinStep::askToSwitch;
    return link.code == ownInviteCode ? JoinStep::ownLink : JoinStep::askToRequest;
}

} // namespace burnboard
