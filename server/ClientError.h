#pragma once

#include <QString>

#include <stdexcept>
#include <string_view>

namespace burnboard::server {

// A mistake of the client, or a moment the server cannot serve it: answered with this status
// and {"error": message}.
class ClientError : public std::runtime_error {
public:
    ClientError(int status, const QString& message)
        : std::runtime_error(message.toStdString()), m_status(status), m_message(message) {}
    int status() const { return m_status; }
    const QString& message() const { return m_message; }

private:
    int m_status;
    QString m_message;
};

// The one wording of a 503, whether the workers or the database connections are all taken.
inline constexpr std::string_view busyMessage = "The server is busy; try again soon.";

} // namespace burnboard::server
