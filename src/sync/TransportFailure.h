#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

#include <optional>

namespace burnboard {

// The connection failed (refused, dropped, timed out, TLS, proxy), whether or not headers
// arrived first: the body is then incomplete and must not be read as an answer. HTTP
// statuses that Qt also reports as errors (404, 500, ...) are answers, not failures.
inline bool isTransportFailure(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// Why a finished reply is not a whole answer, or nothing when it is. A connection closed
// right after an error status can end without a network error, so the body's length is
// checked against its header too (not for compressed bodies, which Qt unpacks).
inline std::optional<QString> incompleteAnswer(const QNetworkReply& reply, const QByteArray& body) {
    if (isTransportFailure(reply.error()))
        return reply.errorString();
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && reply.rawHeader("Content-Encoding").isEmpty() && body.size() < length.toLongLong())
        return QStringLiteral("The connection closed before the whole answer arrived.");
    return std::nullopt;
}

} // namespace burnboard
