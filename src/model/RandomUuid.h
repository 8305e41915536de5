#pragma once

#include <QUuid>

namespace burnboard {

// A version 4 UUID from a per-thread generator seeded by the system's entropy source:
// the parser makes one per event, far too many for a system call each.
QUuid randomUuid();

} // namespace burnboard
