#include "ServerAddress.h"

#include "JoinLink.h"

#include <QRegularExpression>
#include <QUrl>

namespace burnboard {

ServerAddress ServerAddress::fromTyped(const QString& text) {
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return {};
    if (typed.contains(QRegularExpression(QStringLiteral("\\s"))))
        return {{}, QStringLiteral("A server address has no spaces in it.")};
    const QString notAnAddress =
        QStringLiteral("This is not a server address: type one like board.example.org or 192.168.1.20:8787.");
    QString withScheme = typed;
    if (!typed.contains(QStringLiteral("://"))) {
        // "host:port" alone would read as a scheme and a path: the host decides the scheme.
        const QUrl guess(QStringLiteral("https://") + typed, QUrl::StrictMode);
        if (!guess.isValid() || guess.host().isEmpty())
            return {{}, notAnAddress};
        withScheme =
            (JoinLink::isPrivateHost(guess.host()) ? QStringLiteral("http://") : QStringLiteral("https://")) + typed;
    }
    const QUrl url(withScheme, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("https") && scheme != QStringLiteral("http"))
        return {{},
                QStringLiteral("A server address starts with https:// (or http:// on this computer or your home "
                               "network).")};
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return {{}, notAnAddress};
    return {withScheme, {}};
}

} // namespace burnboard
