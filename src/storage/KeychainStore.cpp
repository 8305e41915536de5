#include "KeychainStore.h"

#include "SecretBackend.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace burnboard {

namespace KeychainStore {

namespace {
SecretBackend* currentBackend = nullptr;
SecretBackend& backend() { return currentBackend ? *currentBackend : SecretBackend::platform(); }
} // namespace

void setBackend(SecretBackend* replacement) { currentBackend = replacement; }

void save(const QString& service, const QString& account, const QString& secret) {
    if (const int status = backend().store(service.toUtf8(), account.toUtf8(), secret.toUtf8()))
        throw KeychainError::unhandled(status);
}

std::optional<QString> read(const QString& service, const QString& account) {
    std::optional<QByteArray> bytes;
    if (const int status = backend().lookup(service.toUtf8(), account.toUtf8(), bytes))
        throw KeychainError::unhandled(status);
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void remove(const QString& service, const QString& account) {
    (void)backend().remove(service.toUtf8(), account.toUtf8());
}

Presence presence(const QString& service, const QString& account) {
    SecretBackend::Presence found = SecretBackend::Presence::absent;
    if (const int status = backend().find(service.toUtf8(), account.toUtf8(), found))
        throw KeychainError::unhandled(status);
    switch (found) {
    case SecretBackend::Presence::absent: return Presence::absent;
    case SecretBackend::Presence::readable: return Presence::readable;
    case SecretBackend::Presence::locked: return Presence::locked;
    }
    return Presence::absent;
}

bool storeIsLocked() {
    bool locked = true;
    if (const int status = backend().storeIsLocked(locked))
        throw KeychainError::unhandled(status);
    return locked;
}

} // namespace KeychainStore

namespace ConnectionSecrets {

QString service() { return QStringLiteral("Burnboard.APIKeys"); }

QString account(CodingApp app) {
    if (const Assistant* description = app.description(); description && !description->keyAccount.isEmpty())
        return description->keyAccount.toString();
    return rawValue(app).toLower().replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral("-api-key");
}

std::optional<QString> apiKey(CodingApp app) {
    try {
        auto key = KeychainStore::read(service(), account(app));
        if (key && !key->isEmpty())
            return key;
    } catch (const KeychainError&) {
        // A keyring that cannot be read means no key.
    }
    return std::nullopt;
}

KeyRead readAPIKey(CodingApp app, Unlock unlock) {
    try {
        const KeychainStore::Presence found = KeychainStore::presence(service(), account(app));
        if (found == KeychainStore::Presence::absent)
            return {};
        if (found == KeychainStore::Presence::locked && unlock == Unlock::wait)
            return {std::nullopt, true};
    } catch (const KeychainError&) {
        return {}; // no keyring, no key
    }
    KeyRead read{apiKey(app), false};
    // Asked, and the user did not unlock it.
    if (!read.key && unlock == Unlock::ask)
        read.locked = readAPIKey(app, Unlock::wait).locked;
    return read;
}

bool hasAPIKey(CodingApp app) {
    const KeyRead read = readAPIKey(app, Unlock::wait);
    return read.key || read.locked;
}

void saveAPIKey(const QString& key, CodingApp app) { KeychainStore::save(service(), account(app), key); }

void deleteAPIKey(CodingApp app) { KeychainStore::remove(service(), account(app)); }

} // namespace ConnectionSecrets

namespace ProfileSecret {

QString account(const QString& stateFile) { return QStringLiteral("profile:") + stateFile; }

namespace {
QByteArray copyText(const Kept& kept) {
    QJsonObject value{{QStringLiteral("profile"), toJson(kept.profile)},
                      {QStringLiteral("backendURL"), kept.backendURL}};
    if (kept.deviceId)
        value.insert(QStringLiteral("deviceId"), kept.deviceId->toString(QUuid::WithoutBraces));
    if (!kept.computerKeys.empty()) {
        QJsonObject keys;
        for (const auto& [server, key] : kept.computerKeys)
            keys.insert(server, key);
        value.insert(QStringLiteral("computerKeys"), keys);
    }
    return QJsonDocument(value).toJson(QJsonDocument::Compact);
}
} // namespace

QString digest(const Kept& kept) {
    return QString::fromLatin1(QCryptographicHash::hash(copyText(kept), QCryptographicHash::Sha256).toHex());
}

bool keep(const QString& stateFile, const Kept& kept, Unlock unlock) {
    return keepTelling(stateFile, kept, unlock) == Outcome::kept;
}

Outcome keepTelling(const QString& stateFile, const Kept& kept, Unlock unlock) {
    try {
        if (unlock == Unlock::wait && KeychainStore::storeIsLocked())
            return Outcome::locked;
        KeychainStore::save(ConnectionSecrets::service(), account(stateFile), QString::fromUtf8(copyText(kept)));
        return Outcome::kept;
    } catch (const KeychainError&) {
        // No keyring (the state file alone keeps the profile), or one that refused to open.
        try {
            return KeychainStore::storeIsLocked() ? Outcome::locked : Outcome::noKeyring;
        } catch (const KeychainError&) {
            return Outcome::noKeyring;
        }
    }
}

std::optional<Kept> read(const QString& stateFile) {
    try {
        const std::optional<QString> text = KeychainStore::read(ConnectionSecrets::service(), account(stateFile));
        if (!text)
            return std::nullopt;
        const QJsonObject value = QJsonDocument::fromJson(text->toUtf8()).object();
        const QUuid device(value.value(QStringLiteral("deviceId")).toString());
        std::map<QString, QString> keys;
        const QJsonObject keyObject = value.value(QStringLiteral("computerKeys")).toObject();
        for (auto it = keyObject.begin(); it != keyObject.end(); ++it) {
            if (it.value().isString())
                keys[it.key()] = it.value().toString();
        }
        return Kept{userProfileFromJson(value.value(QStringLiteral("profile"))),
                    value.value(QStringLiteral("backendURL")).toString(),
                    device.isNull() ? std::nullopt : std::optional(device), std::move(keys)};
    } catch (const std::exception&) {
        return std::nullopt; // no keyring, or a copy that cannot be read
    }
}

void forget(const QString& stateFile) { KeychainStore::remove(ConnectionSecrets::service(), account(stateFile)); }

} // namespace ProfileSecret

} // namespace burnboard
