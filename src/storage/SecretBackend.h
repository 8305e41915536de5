#pragma once

#include <QByteArray>

#include <optional>

namespace burnboard {

// The platform's secret store, reduced to the calls the app needs. Each returns 0 on success
// or the platform's error code; a missing item is not an error. `store`, `lookup` and `remove`
// may ask the user to unlock the keyring; `find` and `storeIsLocked` never do.
class SecretBackend {
public:
    enum class Presence { absent, readable, locked };

    virtual ~SecretBackend() = default;
    virtual int store(const QByteArray& service, const QByteArray& account, const QByteArray& secret) = 0;
    virtual int lookup(const QByteArray& service, const QByteArray& account, std::optional<QByteArray>& secret) = 0;
    virtual int remove(const QByteArray& service, const QByteArray& account) = 0;
    // Whether an item is there, and whether reading it would need an unlock.
    virtual int find(const QByteArray& service, const QByteArray& account, Presence& presence) = 0;
    // Whether the collection new items go to is locked (or missing), so that storing asks.
    virtual int storeIsLocked(bool& locked) = 0;

    // The Secret Service over D-Bus (GNOME Keyring, KWallet, KeePassXC).
    static SecretBackend& platform();
};

} // namespace burnboard
