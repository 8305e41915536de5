#pragma once

#include <QString>

#include <stdexcept>
#include <string_view>

namespace burnboard::server {

// A mistake of the client, or a moment the server cannot serve it: answered with this status
// and {"error": message}, with {"reason": reason} beside it when the app must act on it.
class ClientError : public std::runtime_error {
public:
    ClientError(int status, const QString& message, const QString& reason = {})
        : std::runtime_error(message.toStdString()), m_status(status), m_message(message), m_reason(reason) {}
    int status() const { return m_status; }
    const QString& message() const { return m_message; }
    const QString& reason() const { return m_reason; }

private:
    int m_status;
    QString m_message;
    QString m_reason;
};

// The reasons an app acts on: this computer was removed from the profile (or its key is not
// the one the server has for it), or it sent no key where the profile needs one, or one the
// server does not know (yet: it offers it again).
inline const QString computerRemovedReason = QStringLiteral("computerRemoved");
inline const QString keyRequiredReason = QStringLiteral("keyRequired");
inline const QString keyUnknownReason = QStringLiteral("keyUnknown");

// The one wording of a 503, whether the workers or the database connections are all taken.
inline constexpr std::string_view busyMessage = "The server is busy; try again soon.";

} // namespace burnboard::server
