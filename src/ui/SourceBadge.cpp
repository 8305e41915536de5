#include "SourceBadge.h"

namespace burnboard {

SourceBadge sourceBadge(bool detected, bool readThroughKey, const AppState::SourceHealth& health) {
    if (!health.error.isEmpty())
        return {QStringLiteral("Failed"), SourceBadge::Tone::red};
    if (!detected)
        return {QStringLiteral("Not found"), SourceBadge::Tone::secondary};
    if (readThroughKey && !health.fetched)
        return {QStringLiteral("Not checked yet"), SourceBadge::Tone::secondary};
    return {QStringLiteral("Connected"), SourceBadge::Tone::green};
}

} // namespace burnboard
