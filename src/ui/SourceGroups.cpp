#include "SourceGroups.h"

#include <QCoreApplication>

namespace burnboard {

SourceGroups groupSources(const std::map<CodingApp, AdapterAvailability>& statuses) {
    SourceGroups groups;
    groups.checked = !statuses.empty();
    for (CodingApp app : allCodingApps) {
        const auto it = statuses.find(app);
        // Cursor is read through its key: "found" means a key is there.
        const bool found = it != statuses.end() && (it->second.isAvailable || !it->second.detectedPaths.isEmpty());
        (found ? groups.found : groups.others).push_back(app);
    }
    return groups;
}

QString othersLine(size_t count) {
    return count == 1 ? QCoreApplication::translate("SourceGroups", "1 more, not found here")
                      : QCoreApplication::translate("SourceGroups", "%1 more, not found here").arg(count);
}

} // namespace burnboard
