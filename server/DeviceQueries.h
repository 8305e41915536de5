#pragma once

#include "Queries.h"

// The queries of one profile's computers and of the codes that bring it to another.
namespace burnboard::server::queries {

// The user with this id, if any.
std::optional<User> userWithId(Database& db, const std::string& id);

// Drops the user's other codes and every code past its time, then keeps this one.
void replaceTransferCode(Database& db, const std::string& user, const std::string& key, std::int64_t expires,
                         std::int64_t now);
// The user whose code this is, if it is still good; a code is taken once.
std::optional<User> takeTransferCode(Database& db, const std::string& key, std::int64_t now);

struct Device {
    std::string id, name;
    std::int64_t lastUploadAt = 0;
};
// The user's computers that were not removed, the one heard from last first.
std::vector<Device> devicesOf(Database& db, const std::string& user);
enum class DeviceUpload { counted, removed, tooMany };
// Notes an upload of the computer (named `name` when it is new); a removed computer, or one
// more than `most`, is refused. The first computer with a name takes the place of the
// profile's unnamed one (its totals are dropped, its own upload replaces them).
DeviceUpload noteUpload(Database& db, const std::string& user, const std::string& device, const std::string& name,
                        std::int64_t now, std::int64_t most);
// False when the user has no such computer (or it was removed).
bool renameDevice(Database& db, const std::string& user, const std::string& device, const std::string& name);
// Drops its totals and the profile's code, and keeps it only as a mark of its removal; false
// when there is no such computer.
bool removeDevice(Database& db, const std::string& user, const std::string& device);
// Whether this key was a computer's that the profile removed.
bool wasRemoved(Database& db, const std::string& user, const std::string& keyHash);

// Computer keys, kept as their hashes.
// The computer of the user's whose key this is; none for a removed computer or a key never given.
std::optional<std::string> deviceWithKey(Database& db, const std::string& user, const std::string& keyHash);
// Whether the profile is from before keys and none of its computers has one yet.
bool isKeyless(Database& db, const std::string& user);
void setKeyless(Database& db, const std::string& user, bool keyless);
enum class KeyGiven { given, sameKey, removed, taken, tooMany };
// Gives `device` the key: a new computer of the profile, or one from before keys that has none.
// `sameKey` when it already holds this one (a retried request); `taken` when it holds another.
KeyGiven giveKey(Database& db, const std::string& user, const std::string& device, const std::string& name,
                 const std::string& keyHash, std::int64_t now, std::int64_t most);
struct DeviceRow {
    std::string id;
    bool removed = false, keyed = false;
};
std::optional<DeviceRow> deviceRow(Database& db, const std::string& user, const std::string& device);

} // namespace burnboard::server::queries
