#pragma once

#include <string>

namespace burnboard::server {

// The database holds every user's id and the alias secret: its folder is 0700 and its files
// (database, WAL, shared memory, journal) 0600, whatever the umask. Creates the folder and an
// empty database file when missing (SQLite gives the WAL and shared-memory files the
// database file's rights), and narrows what an older version or another umask left wider.
// A folder that holds other files too is not the server's own: its rights stay, and the
// files are still narrowed. Says on standard error what it changed.
void keepDatabasePrivate(const std::string& databasePath);

} // namespace burnboard::server
