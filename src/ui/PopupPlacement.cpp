#include "PopupPlacement.h"

#include <algorithm>

namespace burnboard {

QPoint popupPosition(const QRect& availableArea, const QRect& iconRect, const QPoint& cursor, const QSize& popup) {
    const QRect anchor = iconRect.isValid() && !iconRect.isEmpty() ? iconRect : QRect(cursor, QSize(1, 1));
    const QRect& area = availableArea;
    QPoint position(anchor.center().x() - popup.width() / 2, 0);

    if (anchor.right() < area.left()) {
        // A panel on the left: open to its right.
        position = QPoint(anchor.right() + 1, anchor.top());
    } else if (anchor.left() > area.right()) {
        position = QPoint(anchor.left() - popup.width(), anchor.top());
    } else if (anchor.center().y() < area.center().y()) {
        position.setY(anchor.bottom() + 1); // a top panel: open below
    } else {
        position.setY(anchor.top() - popup.height()); // a bottom panel: open above
    }
    // Whole popup inside the available area (its top-left wins when it cannot fit).
    position.setX(std::max(area.left(), std::min(position.x(), area.right() + 1 - popup.width())));
    position.setY(std::max(area.top(), std::min(position.y(), area.bottom() + 1 - popup.height())));
    return position;
}

} // namespace burnboard
