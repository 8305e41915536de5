#pragma once

#include "model/Error.h"

namespace burnboard {

// The one error of every usage source.
class UsageAdapterError : public Error {
public:
    static UsageAdapterError unavailable(const QString& message) { return UsageAdapterError(message); }
    // The source's key is in a locked keyring that the user did not unlock when asked.
    static UsageAdapterError keyringLocked() {
        UsageAdapterError error(QStringLiteral("waits for the system keyring to be unlocked"));
        error.m_keyringLocked = true;
        return error;
    }
    bool isKeyringLocked() const { return m_keyringLocked; }

private:
    using Error::Error;
    bool m_keyringLocked = false;
};

} // namespace burnboard
