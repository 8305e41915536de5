#pragma once

#include <QString>

#include <string>

namespace burnboard::server {

// Unicode's confusable skeleton of a handle (UTS #39), after its key: handles that look alike
// ("alice" with a Cyrillic "а") share it.
std::string skeleton(const QString& handle);

// Whether a handle's letters come from more than one script (Common and Inherited aside).
bool mixesScripts(const QString& handle);

} // namespace burnboard::server
