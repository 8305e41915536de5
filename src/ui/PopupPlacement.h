#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace burnboard {

// Where the popup's top-left corner goes: next to the tray icon (or the cursor when the
// platform reports no icon geometry), on the side facing the screen, kept inside the
// screen's available area.
QPoint popupPosition(const QRect& availableArea, const QRect& iconRect, const QPoint& cursor, const QSize& popup);

} // namespace burnboard
