#pragma once

#include <QByteArray>

#include <optional>

namespace burnboard {

// The platform's secret store, reduced to the three calls the app needs. Each returns 0
// on success or the platform's error code; a missing item is not an error.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;
    virtual int store(const QByteArray& service, const QByteArray& account, const QByteArray& secret) = 0;
    virtual int lookup(const QByteArray& service, const QByteArray& account, std::optional<QByteArray>& secret) = 0;
    virtual int remove(const QByteArray& service, const QByteArray& account) = 0;

    // The Secret Service over D-Bus (GNOME Keyring, KWallet, KeePassXC).
    static SecretBackend& platform();
};

} // namespace burnboard
