#include "KeychainStore.h"

#include "SecretBackend.h"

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

} // namespace KeychainStore

namespace ConnectionSecrets {

QString service() { return QStringLiteral("Burnboard.APIKeys"); }

QString account(CodingApp app) {
    if (const auto known = app.known()) {
        switch (*known) {
        case CodingApp::Known::cursor: return QStringLiteral("cursor-admin-api-key");
        case CodingApp::Known::claudeCode: return QStringLiteral("claude-code-api-key");
        case CodingApp::Known::codex: return QStringLiteral("codex-openai-api-key");
        case CodingApp::Known::geminiCli:
        case CodingApp::Known::openCode:
        case CodingApp::Known::copilotCli:
        case CodingApp::Known::amp:
        case CodingApp::Known::qwenCode:
        case CodingApp::Known::kimiCli:
        case CodingApp::Known::cline:
        case CodingApp::Known::rooCode:
        case CodingApp::Known::kiloCode:
        case CodingApp::Known::factoryDroid:
        case CodingApp::Known::zed:
        case CodingApp::Known::goose: break;
        }
    }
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

bool hasAPIKey(CodingApp app) { return apiKey(app).has_value(); }

void saveAPIKey(const QString& key, CodingApp app) { KeychainStore::save(service(), account(app), key); }

void deleteAPIKey(CodingApp app) { KeychainStore::remove(service(), account(app)); }

} // namespace ConnectionSecrets

namespace ProfileSecret {

QString account(const QString& stateFile) { return QStringLiteral("profile:") + stateFile; }

void keep(const QString& stateFile, const Kept& kept) {
    QJsonObject value{{QStringLiteral("profile"), toJson(kept.profile)},
                      {QStringLiteral("backendURL"), kept.backendURL}};
    if (kept.deviceId)
        value.insert(QStringLiteral("deviceId"), kept.deviceId->toString(QUuid::WithoutBraces));
    try {
        KeychainStore::save(ConnectionSecrets::service(), account(stateFile),
                            QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact)));
    } catch (const KeychainError&) {
        // No keyring: the state file alone keeps the profile.
    }
}

std::optional<Kept> read(const QString& stateFile) {
    try {
        const std::optional<QString> text = KeychainStore::read(ConnectionSecrets::service(), account(stateFile));
        if (!text)
            return std::nullopt;
        const QJsonObject value = QJsonDocument::fromJson(text->toUtf8()).object();
        const QUuid device(value.value(QStringLiteral("deviceId")).toString());
        return Kept{userProfileFromJson(value.value(QStringLiteral("profile"))),
                    value.value(QStringLiteral("backendURL")).toString(),
                    device.isNull() ? std::nullopt : std::optional(device)};
    } catch (const std::exception&) {
        return std::nullopt; // no keyring, or a copy that cannot be read
    }
}

void forget(const QString& stateFile) { KeychainStore::remove(ConnectionSecrets::service(), account(stateFile)); }

} // namespace ProfileSecret

} // namespace burnboard
