#pragma once

#include <QString>

#include <string>

// The key each computer of a profile proves itself with. The computer makes it (so that it is in
// its keyring before the server ever hears of it, and a lost answer can be asked again) and
// the server keeps only its hash.
namespace burnboard::server::ComputerKeys {

// 43 to 128 characters of base64url: at least 256 random bits as the app makes them.
bool isKey(const QString& text);
// What the database keeps of a key.
std::string hash(const QString& key);

} // namespace burnboard::server::ComputerKeys
