#pragma once

#include "model/AdapterAvailability.h"
#include "model/CodingApp.h"

#include <map>
#include <vector>

namespace burnboard {

// Fifteen assistants are too many to scan as one list: the ones found on this computer come
// first, the rest wait under one line. Before the first check every assistant is shown.
struct SourceGroups {
    std::vector<CodingApp> found;  // in the list's order
    std::vector<CodingApp> others; // not found; collapsed when `checked`
    bool checked = false;          // detection has run
    friend bool operator==(const SourceGroups&, const SourceGroups&) = default;
};
SourceGroups groupSources(const std::map<CodingApp, AdapterAvailability>& statuses);

// "3 more, not found here".
QString othersLine(size_t count);

} // namespace burnboard
