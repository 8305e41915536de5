#include "SourceBadge.h"

#include <QCoreApplication>

namespace burnboard {

SourceBadge sourceBadge(bool detected, bool readThroughKey, const AppState::SourceHealth& health) {
    //: Badge of a usage source whose last read failed
    if (!health.error.isEmpty())
        return {QCoreApplication::translate("SourceBadge", "Failed"), SourceBadge::Tone::red};
    if (!detected)
        return {QCoreApplication::translate("SourceBadge", "Not found"), SourceBadge::Tone::secondary};
    if (readThroughKey && !health.fetched)
        return {QCoreApplication::translate("SourceBadge", "Not checked yet"), SourceBadge::Tone::secondary};
    //: Badge of a usage source that is read
    return {QCoreApplication::translate("SourceBadge", "Connected"), SourceBadge::Tone::green};
}

} // namespace burnboard
