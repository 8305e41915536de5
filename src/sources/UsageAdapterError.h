#pragma once

#include <QString>
#include <stdexcept>

namespace burnboard {

// The one error of every usage source; its description is the text the user sees.
class UsageAdapterError : public std::runtime_error {
public:
    static UsageAdapterError unavailable(const QString& message) { return UsageAdapterError(message); }
    const QString& description() const { return m_message; }

private:
    explicit UsageAdapterError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString m_message;
};

} // namespace burnboard
