#include "JoinLink.h"

#include "InviteCode.h"

#include <array>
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

// The four numbers of a dotted IPv4 address, or nothing for any other text.
std::optional<std::array<int, 4>> ipv4(const QString& host) {
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    std::array<int, 4> quad{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        quad[size_t(i)] = parts[i].toInt(&ok);
        if (!ok || quad[size_t(i)] < 0 || quad[size_t(i)] > 255 || parts[i].size() > 3 ||
            parts[i].startsWith(QLatin1Char('+')))
            return std::nullopt;
    }
    return quad;
}

bool isLoopback(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    if (host == QStringLiteral("::1"))
        return true;
    const auto quad = ipv4(host);
    return quad && (*quad)[0] == 127;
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

bool JoinLink::isPrivateHost(const QString& host) {
    if (isLoopback(host))
        return true;
    const QString name = host.toLower();
    for (const char* suffix : {".local", ".lan", ".home.arpa"})
        if (name.endsWith(QLatin1String(suffix)) && name.size() > qsizetype(std::strlen(suffix)))
            return true;
    if (const auto quad = ipv4(host))
        return (*quad)[0] == 10 || ((*quad)[0] == 172 && ((*quad)[1] & 0xf0) == 16) ||
               ((*quad)[0] == 192 && (*quad)[1] == 168);
    if (!host.contains(QLatin1Char(':')))
        return false;
    // IPv6: the first group decides, fc00::/7 unique-local or fe80::/10 link-local.
    bool ok = false;
    const QString first = host.section(QLatin1Char(':'), 0, 0);
    const uint group = first.size() <= 4 ? first.toUInt(&ok, 16) : 0;
    return ok && ((group & 0xfe00) == 0xfc00 || (group & 0xffc0) == 0xfe80);
}

bool JoinLink::isAcceptableServer(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("https") || (scheme == QStringLiteral("http") && isPrivateHost(url.host()));
}

std::optional<JoinLink> JoinLink::parse(const QString& text, QString* error,
                                        const std::optional<QString>& serverOfCode) {
    const QString trimmed = text.trimmed();
    const QString notALink = QStringLiteral("This is not a Burnboard invite link.");
    if (trimmed.isEmpty() || trimmed.size() > maxLength) {
        fail(error, notALink);
        return std::nullopt;
    }
    JoinLink link;
    if (serverOfCode && isInviteCode(trimmed.toUpper())) {
        // A code read out or copied alone: an invitation to the server it was given for.
        link = {*serverOfCode, trimmed.toUpper()};
        return checkedServer(link, error);
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid()) {
        fail(error, notALink);
        return std::nullopt;
    }
    if (url.scheme().compare(scheme, Qt::CaseInsensitive) == 0) {
        if (url.host() != QStringLiteral("join") || !(url.path().isEmpty() || url.path() == QStringLiteral("/")) ||
            url.hasFragment() || !url.userInfo().isEmpty() || url.port() != -1) {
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
        QStringList parts = url.path().split(QLatin1Char('/'));
        if (parts.size() == 4 && parts[3].isEmpty())
            parts.removeLast(); // a trailing slash, as some chat programs add
        if ((scheme != QStringLiteral("https") && scheme != QStringLiteral("http")) || parts.size() != 3 ||
            !parts[0].isEmpty() || parts[1] != QStringLiteral("join") || url.hasQuery() || url.hasFragment()) {
            fail(error, notALink);
            return std::nullopt;
        }
        link.server = origin(url) + QStringLiteral("/api");
        link.code = parts[2];
    }
    link.code = link.code.toUpper();
    if (!isInviteCode(link.code)) {
        fail(error, QStringLiteral("The invite code in this link is not valid."));
        return std::nullopt;
    }
    return checkedServer(link, error);
}

std::optional<JoinLink> JoinLink::checkedServer(JoinLink link, QString* error) {
    const QUrl server(link.server.trimmed(), QUrl::StrictMode);
    if (link.server.trimmed().isEmpty() || !server.isValid() || server.host().isEmpty()) {
        fail(error, QStringLiteral("The server address in this link is not valid."));
        return std::nullopt;
    }
    if (!isAcceptableServer(server)) {
        fail(error, server.scheme().toLower() == QStringLiteral("http")
                        ? QStringLiteral("This server uses plain http on a public address, where anyone on the way "
                                         "could read your id: it needs HTTPS.")
                        : QStringLiteral("The server in this link is not reached over HTTPS."));
        return std::nullopt;
    }
    link.server = server.toString(QUrl::FullyEncoded);
    return link;
}

QString JoinLink::appURL() const {
    return scheme + QStringLiteral("://join?server=") + QString::fromLatin1(QUrl::toPercentEncoding(server)) +
           QStringLiteral("&code=") + QString::fromLatin1(QUrl::toPercentEncoding(code));
}

QString JoinLink::host() const {
    const QUrl url(server);
    const int port = url.port();
    const bool defaultPort = port == -1 || (url.scheme() == QStringLiteral("https") && port == 443) ||
                             (url.scheme() == QStringLiteral("http") && port == 80);
    return defaultPort ? url.host() : url.host() + QLatin1Char(':') + QString::number(port);
}

QString JoinLink::inviteURL(const QString& backendURL, const QString& code) {
    const QUrl url(backendURL.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")) || !isInviteCode(code))
        return {};
    return origin(url) + QStringLiteral("/join/") + code;
}

bool JoinLink::sameServer(const QString& a, const QString& b) {
    const QUrl x(a.trimmed()), y(b.trimmed());
    const auto port = [](const QUrl& url) {
        return url.port(url.scheme().toLower() == QStringLiteral("https") ? 443 : 80);
    };
    return x.isValid() && y.isValid() && x.scheme().toLower() == y.scheme().toLower() &&
           x.host().toLower() == y.host().toLower() && port(x) == port(y);
}

bool isUnencryptedRemote(const QString& url) {
    const QUrl parsed(url.trimmed());
    return parsed.isValid() && parsed.scheme().toLower() == QStringLiteral("http") && !parsed.host().isEmpty() &&
           !isLoopback(parsed.host());
}

JoinStep joinStep(const JoinLink& link, bool hasProfile, const QString& backendURL, const QString& ownInviteCode) {
    if (!hasProfile)
        return JoinStep::onboard;
    if (!JoinLink::sameServer(link.server, backendURL))
        return JoinStep::askToSwitch;
    return link.code == ownInviteCode ? JoinStep::ownLink : JoinStep::askToRequest;
}

} // namespace burnboard
