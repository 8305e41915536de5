#pragma once

#include "Database.h"

namespace burnboard::server {

// The tables, created and upgraded in numbered steps. Each database records the last step it
// has had; at start the missing ones run, in order, in one transaction. A database from a
// newer server is refused rather than misread.
namespace Schema {

int latestVersion();
// The database's version after bringing it up to date; throws DatabaseError for a database
// of a newer version.
int upgrade(Database& db);

} // namespace Schema

} // namespace burnboard::server
