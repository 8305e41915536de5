#pragma once

#include "KeychainError.h"
#include "model/CodingApp.h"

#include <QString>

#include <optional>

namespace burnboard {

class SecretBackend;

// Save, read and delete one secret per service and account in the system keyring.
namespace KeychainStore {
// Replaces any secret stored before. Throws KeychainError when the keyring refuses.
void save(const QString& service, const QString& account, const QString& secret);
// Absent when there is no item or its bytes are not UTF-8. Throws KeychainError on other failures.
std::optional<QString> read(const QString& service, const QString& account);
// Never fails; a missing item is fine.
void remove(const QString& service, const QString& account);

// Tests and other platforms may put another backend in place.
void setBackend(SecretBackend* backend);
} // namespace KeychainStore

// Where each assistant's API key is kept.
namespace ConnectionSecrets {
QString service();
QString account(CodingApp app);
bool hasAPIKey(CodingApp app);
std::optional<QString> apiKey(CodingApp app);
void saveAPIKey(const QString& key, CodingApp app); // throws KeychainError
void deleteAPIKey(CodingApp app);
} // namespace ConnectionSecrets

} // namespace burnboard
