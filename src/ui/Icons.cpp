#include "Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace burnboard::Icons {

namespace {

void gear(QPainter& p, qreal s, const QColor& color) {
    const QPointF c(s / 2, s / 2);
    QPainterPath body;
    const int teeth = 8;
    const qreal outer = s * 0.48, inner = s * 0.36;
    for (int i = 0; i < teeth * 2; ++i) {
        // Each tooth is a flat top between two flanks.
        const qreal a0 = (i - 0.28) * M_PI / teeth, a1 = (i + 0.28) * M_PI / teeth;
        const qreal r = i % 2 == 0 ? outer : inner;
        const QPointF p0 = c + QPointF(std::cos(a0) * r, std::sin(a0) * r);
        const QPointF p1 = c + QPointF(std::cos(a1) * r, std::sin(a1) * r);
        if (i == 0)
            body.moveTo(p0);
        else
            body.lineTo(p0);
        body.lineTo(p1);
    }
    body.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, s * 0.15, s * 0.15);
    p.fillPath(body.subtracted(hole), color);
}

void clockwiseArrow(QPainter& p, qreal s, const QColor& color) {
    const qreal w = s * 0.11;
    p.setPen(QPen(color, w, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF ring(s * 0.16, s * 0.16, s * 0.68, s * 0.68);
    // From the top, around clockwise, leaving a gap at the upper right for the head.
    p.drawArc(ring, 60 * 16, 300 * 16);
    const QPointF tip(s * 0.5 + std::cos(qDegreesToRadians(60.0)) * s * 0.34,
                      s * 0.5 - std::sin(qDegreesToRadians(60.0)) * s * 0.34);
    QPainterPath head;
    head.moveTo(tip + QPointF(s * 0.20, s * 0.02));
    head.lineTo(tip + QPointF(-s * 0.06, -s * 0.16));
    head.lineTo(tip + QPointF(-s * 0.02, s * 0.16));
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.fillPath(head, color);
}

void checkmarkCircle(QPainter& p, qreal s, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92));
    p.setPen(QPen(Qt::white, s * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF points[] = {{s * 0.29, s * 0.52}, {s * 0.44, s * 0.67}, {s * 0.72, s * 0.36}};
    p.drawPolyline(points, 3);
}

void infoCircle(QPainter& p, qreal s, const QColor& color) {
    p.setPen(QPen(color, s * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(s * 0.5, s * 0.31), s * 0.06, s * 0.06);
    p.drawRoundedRect(QRectF(s * 0.445, s * 0.43, s * 0.11, s * 0.32), s * 0.04, s * 0.04);
}

} // namespace

QPixmap symbol(const QString& name, const QColor& color, qreal size, qreal devicePixelRatio) {
    QPixmap pixmap(QSize(qCeil(size * devicePixelRatio), qCeil(size * devicePixelRatio)));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (name == QLatin1String("gearshape"))
        gear(p, size, color);
    else if (name == QLatin1String("arrow.clockwise"))
        clockwiseArrow(p, size, color);
    else if (name == QLatin1String("checkmark.circle.fill"))
        checkmarkCircle(p, size, color);
    else if (name == QLatin1String("info.circle"))
        infoCircle(p, size, color);
    return pixmap;
}

} // namespace burnboard::Icons
