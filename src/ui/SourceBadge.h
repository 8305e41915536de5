#pragma once

#include "Style.h"
#include "state/AppState.h"

#include <QString>

namespace burnboard {

// The badge of a source in the settings. A source read through an API key is "Connected"
// only once a read with the key succeeded (a stored key may be wrong); a failure shows
// until a read succeeds.
struct SourceBadge {
    using Tone = Style::Tone;
    QString text;
    Tone tone = Tone::secondary;
    bool operator==(const SourceBadge&) const = default;
};

SourceBadge sourceBadge(bool detected, bool readThroughKey, const AppState::SourceHealth& health);

} // namespace burnboard
