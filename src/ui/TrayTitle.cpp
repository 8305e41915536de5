#include "TrayTitle.h"

#include "Graphemes.h"
#include "model/TokenText.h"
#include "state/AvatarImageData.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace burnboard::TrayTitle {

namespace {

QFont titleFont() {
    QFont font;
    font.setPointSizeF(14);
    font.setWeight(QFont::DemiBold);
    return font;
}

constexpr const char* separator = "   ";

} // namespace

QString initials(const QString& handle) {
    const QStringList words = handle.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2)
        return firstGraphemes(handle, 2).toUpper();
    return (firstGraphemes(words[0], 1) + firstGraphemes(words[1], 1)).toUpper();
}

QImage menuBarImage(const QString& handle, const std::optional<QString>& avatarDataURL, qreal devicePixelRatio) {
    const int pixels = int(std::ceil(avatarSize * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, avatarSize, avatarSize);
    QPainterPath circle;
    circle.addEllipse(square);
    painter.setClipPath(circle);
    if (const auto picture = AvatarImageData::image(avatarDataURL)) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(square, *picture); // stretched to the square on purpose
    } else {
        painter.fillRect(square, QColor(0, 122, 255)); // system blue
        QFont font;
        font.setPointSizeF(7.5);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(square, Qt::AlignCenter, initials(handle));
    }
    painter.setClipping(false);
    painter.setPen(QPen(QColor(255, 255, 255, int(0.65 * 255)), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(square.adjusted(0.5, 0.5, -0.5, -0.5));
    return image;
}

QString menuBarTitleText(const std::vector<MenuBarEntry>& entries) {
    if (entries.empty())
        return QStringLiteral("Burnboard");
    QStringList parts;
    for (const MenuBarEntry& entry : entries)
        parts << entry.handle + QLatin1Char(' ') + tokenAbbreviation(entry.tokens);
    return parts.join(QLatin1String(separator));
}

QImage menuBarTitle(const std::vector<MenuBarEntry>& entries, const QColor& textColor, qreal devicePixelRatio) {
    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    const qreal height = std::max<qreal>(avatarSize + 4, metrics.height());
    // Lay out first: avatar, a space and the count per person, three spaces between people.
    struct Piece {
        std::optional<QImage> avatar;
        QString text;
        qreal x;
    };
    std::vector<Piece> pieces;
    qreal x = 0;
    if (entries.empty()) {
        pieces.push_back({std::nullopt, QStringLiteral("Burnboard"), 0});
        x = metrics.horizontalAdvance(QStringLiteral("Burnboard"));
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            x += metrics.horizontalAdvance(QLatin1String(separator));
        pieces.push_back({menuBarImage(entries[i].handle, entries[i].avatarDataURL, devicePixelRatio), {}, x});
        x += avatarSize;
        const QString count = QLatin1Char(' ') + tokenAbbreviation(entries[i].tokens);
        pieces.push_back({std::nullopt, count, x});
        x += metrics.horizontalAdvance(count);
    }
    const QSize pixels(int(std::ceil(std::max<qreal>(x, 1) * devicePixelRatio)), int(std::ceil(height * devicePixelRatio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    painter.setPen(textColor);
    const qreal baseline = (height + metrics.ascent() - metrics.descent()) / 2;
    for (const Piece& piece : pieces) {
        if (piece.avatar)
            painter.drawImage(QPointF(piece.x, baseline - avatarSize + 4), *piece.avatar); // 4 below the baseline
        else
            painter.drawText(QPointF(piece.x, baseline), piece.text);
    }
    return image;
}

} // namespace burnboard::TrayTitle
