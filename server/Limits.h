#pragma once

#include <cstddef>

namespace burnboard::server {

// Assistants one upload may name: the known ones and those newer apps read, but never so
// many that a board grows without end.
inline constexpr std::size_t maxAssistantsPerUpload = 16;
// Assistants a computer and a whole profile keep: past them, those whose figures are oldest
// go, so that uploads of ever new names cannot grow every friend's board.
inline constexpr std::size_t maxAssistantsPerComputer = 32;
inline constexpr std::size_t maxAssistantsPerProfile = 64;

// What a client may do, per address and per user; a zero rate means no limit.
struct Limits {
    double accountsPerHour = 20;
    double requestsPerHour = 60;
    // New accounts from all addresses together: many addresses cannot fill the database.
    double accountsInAllPerHour = 200;
    int maxPendingRequests = 100;
    // So that a board and a friend list stay of a bounded size.
    int maxFriends = 200;
    // Computers of one profile, and tries per address to bring a profile over with a code.
    int maxDevices = 20;
    double codeTriesPerHour = 10;
    // Invite codes looked up per address (the app's preview, the join page): a person needs a
    // few, someone guessing codes many.
    double inviteLookupsPerHour = 120;
    std::size_t cacheBytes = 64 * 1024 * 1024;
    // Connections one server holds to a PostgreSQL database, which allows only so many in all;
    // requests beyond wait for one. A SQLite file takes one per request at once.
    std::size_t databaseConnections = 16;
};

} // namespace burnboard::server
