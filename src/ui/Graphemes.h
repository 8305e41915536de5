#pragma once

#include <QString>

namespace burnboard {

// The first `count` characters as the user sees them (a letter with its combining marks,
// or an emoji, is one).
QString firstGraphemes(const QString& text, int count);

} // namespace burnboard
