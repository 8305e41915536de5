#pragma once

#include "KeychainError.h"
#include "model/CodingApp.h"
#include "model/UserProfile.h"

#include <QString>

#include <map>
#include <optional>

namespace burnboard {

class SecretBackend;

// Whether an operation may ask the user to unlock the keyring. Only what the user just did
// asks; what the app does by itself waits until the keyring is unlocked.
enum class Unlock { wait, ask };

// Save, read and delete one secret per service and account in the system keyring.
namespace KeychainStore {
enum class Presence { absent, readable, locked };
// Replaces any secret stored before. Throws KeychainError when the keyring refuses.
void save(const QString& service, const QString& account, const QString& secret);
// Absent when there is no item or its bytes are not UTF-8. Throws KeychainError on other failures.
std::optional<QString> read(const QString& service, const QString& account);
// Never fails; a missing item is fine.
void remove(const QString& service, const QString& account);
// These never ask to unlock anything. Throw KeychainError when the keyring cannot be reached.
Presence presence(const QString& service, const QString& account);
// Saving now would ask the user to unlock the keyring.
bool storeIsLocked();

// Tests and other platforms may put another backend in place.
void setBackend(SecretBackend* backend);
} // namespace KeychainStore

// Where each assistant's API key is kept.
namespace ConnectionSecrets {
QString service();
QString account(CodingApp app);
// A key that is there but locked counts: reading it waits for the keyring.
bool hasAPIKey(CodingApp app);
std::optional<QString> apiKey(CodingApp app);
struct KeyRead {
    std::optional<QString> key;
    bool locked = false; // there is a key, and the keyring was not unlocked to read it
};
KeyRead readAPIKey(CodingApp app, Unlock unlock);
void saveAPIKey(const QString& key, CodingApp app); // throws KeychainError
void deleteAPIKey(CodingApp app);
} // namespace ConnectionSecrets

// A copy of the profile beside the API keys: its id is what makes the user known to friends,
// so a lost or unreadable state file does not lose it. One per state file.
namespace ProfileSecret {
struct Kept {
    UserProfile profile;
    QString backendURL;
    // This computer among the profile's: the same one after a restore, so its totals are not
    // counted twice.
    std::optional<QUuid> deviceId;
    // What this computer proves itself with to each server it joined, by the server's address:
    // kept here and nowhere else, and sent to that server only.
    std::map<QString, QString> computerKeys;
    bool operator==(const Kept&) const = default;
};
QString account(const QString& stateFile);
// Stands for what `keep` writes: the document remembers it, so an unchanged copy is never
// written again (writing can mean asking the user to unlock the keyring).
QString digest(const Kept& kept);
// Never throws: a keyring that cannot be reached keeps nothing and gives nothing. Tells
// whether the copy was written; with Unlock::wait, a locked keyring keeps it waiting.
bool keep(const QString& stateFile, const Kept& kept, Unlock unlock);
enum class Outcome { kept, locked, noKeyring };
// As keep, telling a keyring found locked from none at all.
Outcome keepTelling(const QString& stateFile, const Kept& kept, Unlock unlock);
std::optional<Kept> read(const QString& stateFile);
void forget(const QString& stateFile);
} // namespace ProfileSecret

} // namespace burnboard
