#pragma once

#include "model/Error.h"

namespace burnboard {

// A keyring call that failed; N is the platform's error code.
class KeychainError : public Error {
public:
    static KeychainError unhandled(int status) { return KeychainError(status); }
    int status() const { return m_status; }

private:
    explicit KeychainError(int status)
        : Error(QStringLiteral("Keychain operation failed with status %1.").arg(status)), m_status(status) {}
    int m_status;
};

} // namespace burnboard
