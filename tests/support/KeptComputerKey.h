#pragma once

#include "storage/KeychainStore.h"
#include "sync/WireRecords.h"

#include <optional>

namespace burnboard::test {

// The key an app keeps in the keyring for its profile on `server`: with it, a test's client
// asks the server what only that computer may ask.
inline std::optional<ComputerKey> keptComputerKey(const QString& stateFile, const QString& server) {
    const auto kept = ProfileSecret::read(stateFile);
    if (!kept || !kept->deviceId || !kept->computerKeys.count(server))
        return std::nullopt;
    return ComputerKey{*kept->deviceId, kept->computerKeys.at(server)};
}

} // namespace burnboard::test
