#pragma once

#include <QString>

namespace burnboard {

// Short form for tight places: 999, 1.2K, 2.3M (always a full stop, never grouped).
QString tokenAbbreviation(qint64 tokens);

// Exact form grouped the way the user's locale groups digits: 1,234,567 or 1.234.567.
QString exactTokenString(qint64 tokens);

} // namespace burnboard
