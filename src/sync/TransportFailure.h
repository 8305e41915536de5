#pragma once

#include <QNetworkReply>

namespace burnboard {

// The connection failed (refused, dropped, timed out, TLS, proxy), whether or not headers
// arrived first: the body is then incomplete and must not be read as an answer. HTTP
// statuses that Qt also reports as errors (404, 500, ...) are answers, not failures.
inline bool isTransportFailure(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

} // namespace burnboard
