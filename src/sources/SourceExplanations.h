#pragma once

#include "model/CodingApp.h"

#include <QString>

namespace burnboard {

// What a source reads and what stays on this computer, in words for the settings and for
// each event's source description.
QString sourceExplanation(CodingApp app);

} // namespace burnboard
