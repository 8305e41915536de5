#pragma once

#include <QString>
#include <stdexcept>

namespace burnboard {

// A keyring call that failed; N is the platform's error code.
class KeychainError : public std::runtime_error {
public:
    static KeychainError unhandled(int status) { return KeychainError(status); }
    int status() const { return m_status; }
    QString description() const {
        return QStringLiteral("Keychain operation failed with status %1.").arg(m_status);
    }

private:
    explicit KeychainError(int status) : std::runtime_error("keychain operation failed"), m_status(status) {}
    int m_status;
};

} // namespace burnboard
