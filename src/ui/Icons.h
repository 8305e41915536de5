#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The few symbols the views use, drawn here so that a desktop without an icon theme
// shows them too: "gearshape", "arrow.clockwise", "checkmark.circle.fill", "info.circle".
namespace burnboard::Icons {

// A square symbol of `size` layout points in `color`; an unknown name gives an empty pixmap.
QPixmap symbol(const QString& name, const QColor& color, qreal size, qreal devicePixelRatio = 2);

} // namespace burnboard::Icons
