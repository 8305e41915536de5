#include "TransferLink.h"

#include "JoinLink.h"

#include <QUrl>
#include <QUrlQuery>

namespace burnboard {

namespace {
bool fail(QString* error, const QString& reason) {
    if (error)
        *error = reason;
    return false;
}

// Codes are letters, digits and a hyphen; anything else is a typing slip or no code at all.
bool plausibleCode(const QString& code) {
    if (code.isEmpty() || code.size() > 32)
        return false;
    for (QChar c : code)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-'))
            return false;
    return true;
}
} // namespace

std::optional<TransferLink> TransferLink::parse(const QString& text, QString* error,
                                                const std::optional<QString>& serverOfCode) {
    const QString trimmed = text.trimmed();
    TransferLink link;
    if (trimmed.startsWith(prefix, Qt::CaseInsensitive)) {
        const QUrl url(trimmed, QUrl::StrictMode);
        const QUrlQuery query(url);
        if (!url.isValid() || url.host() != QStringLiteral("computer") ||
            !query.hasQueryItem(QStringLiteral("server")) || !query.hasQueryItem(QStringLiteral("code"))) {
            fail(error, QStringLiteral("This is not a code from another computer's settings."));
            return std::nullopt;
        }
        link.server = query.queryItemValue(QStringLiteral("server"), QUrl::FullyDecoded);
        link.code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).trimmed();
    } else {
        if (!serverOfCode || serverOfCode->isEmpty()) {
            fail(error, QStringLiteral("Paste the whole link from the other computer's settings (it names the "
                                       "server), or type its server under “Use another server”."));
            return std::nullopt;
        }
        link = {*serverOfCode, trimmed};
    }
    link.code = link.code.toUpper();
    if (!plausibleCode(link.code)) {
        fail(error, QStringLiteral("Type the code as the other computer shows it, like ABCD-EFGH."));
        return std::nullopt;
    }
    const QUrl server(link.server, QUrl::StrictMode);
    if (!JoinLink::isAcceptableServer(server)) {
        fail(error, QStringLiteral("The server this code names cannot be used: it needs HTTPS, or an address on "
                                   "this computer or your home network."));
        return std::nullopt;
    }
    return link;
}

QString TransferLink::appURL() const {
    return prefix + QStringLiteral("?server=") + QString::fromLatin1(QUrl::toPercentEncoding(server)) +
           QStringLiteral("&code=") + QString::fromLatin1(QUrl::toPercentEncoding(code));
}

} // namespace burnboard
