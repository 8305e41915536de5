#pragma once

// The test's hands on the real Secret Service of its private session: locking and unlocking
// the login keyring as a user's session would, and counting what the app asks of it.
#include <QProcess>
#include <QString>

namespace burnboard::test {

// Locks the collection new items go to (the login keyring).
void lockKeyring();
// Unlocks it with the password scripts/run-with-keyring.sh gave it, without a prompt, as the
// user's login would; the service then tells everyone that it changed.
void unlockKeyring();

// Every call made to the Secret Service while it lives (dbus-monitor on the session bus).
class SecretServiceCalls {
public:
    SecretServiceCalls();
    ~SecretServiceCalls();
    // Calls of `member` (Unlock, Prompt, CreateItem, ...) seen so far.
    int count(const QString& member);

private:
    QProcess m_monitor;
    QString m_seen;
};

} // namespace burnboard::test
