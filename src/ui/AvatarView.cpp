#include "AvatarView.h"

#include "Graphemes.h"
#include "Style.h"
#include "state/AvatarImageData.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace burnboard {

AvatarView::AvatarView(const QString& handle, const std::optional<QString>& avatarDataURL, qreal size, QWidget* parent)
    : QWidget(parent), m_handle(handle), m_avatarDataURL(avatarDataURL), m_size(size) {
    setFixedSize(qRound(size), qRound(size));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, int(0.1 * 255)));
    shadow->setBlurRadius(10); // Qt's radius is the full spread; a 5-point blur each way
    shadow->setOffset(0, 3);
    setGraphicsEffect(shadow);
    setAccessibleName(handle);
}

void AvatarView::setPerson(const QString& handle, const std::optional<QString>& avatarDataURL) {
    if (handle == m_handle && avatarDataURL == m_avatarDataURL)
        return;
    m_handle = handle;
    m_avatarDataURL = avatarDataURL;
    setAccessibleName(handle);
    update();
}

QString AvatarView::initials(const QString& handle) { return firstGraphemes(handle.trimmed(), 2).toUpper(); }

qreal AvatarView::initialsSize(qreal size) { return std::max(12.0, size * 0.34); }

QImage AvatarView::render(const QString& handle, const std::optional<QString>& avatarDataURL, qreal size,
                          const QPalette& palette, qreal devicePixelRatio) {
    const int pixels = int(std::ceil(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(0, 0, size, size);
    QPainterPath circle;
    circle.addEllipse(square);
    p.setClipPath(circle);
    // Decoded at every paint: the text is the only copy kept.
    if (const auto picture = AvatarImageData::image(avatarDataURL)) {
        // Fill the square, keeping the aspect ratio; the circle cuts the overflow.
        const QSizeF scaled = QSizeF(picture->size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(square.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        p.drawImage(target, *picture);
    } else {
        QLinearGradient gradient(square.topLeft(), square.bottomRight());
        gradient.setColorAt(0, Style::withOpacity(Style::accent(palette), 0.85));
        gradient.setColorAt(1, Style::withOpacity(Style::orange(), 0.75));
        p.fillRect(square, gradient);
        p.setFont(Style::fontOfSize(initialsSize(size), QFont::Bold));
        p.setPen(Qt::white);
        p.drawText(square, Qt::AlignCenter, initials(handle));
    }
    p.setClipping(false);
    p.setPen(QPen(QColor(255, 255, 255, int(0.55 * 255)), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(square.adjusted(0.5, 0.5, -0.5, -0.5));
    return image;
}

void AvatarView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(QPointF(0, 0), render(m_handle, m_avatarDataURL, m_size, palette(), devicePixelRatioF()));
}

} // namespace burnboard
