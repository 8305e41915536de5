#pragma once

#include <QString>
#include <stdexcept>

namespace burnboard {

// Raised by every strict JSON reader of the records; the store turns it into a log line.
class DecodingError : public std::runtime_error {
public:
    explicit DecodingError(const QString& description)
        : std::runtime_error(description.toStdString()), m_description(description) {}
    const QString& description() const { return m_description; }

private:
    QString m_description;
};

} // namespace burnboard
