#include "TrayTitle.h"

#include "Style.h"

#include "Graphemes.h"
#include "model/TokenText.h"
#include "state/AvatarImageData.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace burnboard::TrayTitle {

namespace {

// The interface maps one point to one pixel: the sizes below are pixels on any screen.
QFont fontOfPixels(qreal pixels, const QPaintDevice& device) {
    QFont font;
    font.setPointSizeF(pixels * 72.0 / device.logicalDpiY());
    return font;
}

// The avatar in a circle of `size`: the picture, or initials on blue.
void drawAvatar(QPainter& painter, const QRectF& square, const QString& handle,
                const std::optional<QString>& avatarDataURL) {
    QPainterPath circle;
    circle.addEllipse(square);
    painter.save();
    painter.setClipPath(circle);
    if (const auto picture = AvatarImageData::image(avatarDataURL)) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(square, *picture); // stretched to the square on purpose
    } else {
        painter.fillRect(square, QColor(0, 122, 255)); // system blue
        QFont font = fontOfPixels(square.height() * 7.5 / avatarSize, *painter.device());
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(square, Qt::AlignCenter, initials(handle));
    }
    painter.restore();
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
    drawAvatar(painter, square, handle, avatarDataURL);
    painter.setPen(QPen(QColor(255, 255, 255, int(0.65 * 255)), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(square.adjusted(0.5, 0.5, -0.5, -0.5));
    return image;
}

QString badgeText(int requests) {
    return requests <= 0 ? QString() : requests > 9 ? QStringLiteral("9+") : QString::number(requests);
}

QString requestsText(int requests) {
    if (requests <= 0)
        return {};
    return requests == 1 ? QCoreApplication::translate("TrayTitle", "1 friend request")
                         : QCoreApplication::translate("TrayTitle", "%1 friend requests").arg(requests);
}

namespace {
void drawBadge(QPainter& painter, int size, int requests) {
    const QString text = badgeText(requests);
    if (text.isEmpty())
        return;
    const qreal diameter = std::max(7.0, size * 0.5);
    const QRectF badge(size - diameter, 0, diameter, diameter);
    painter.setPen(QPen(Qt::white, std::max(1.0, size / 22.0)));
    painter.setBrush(Style::deepRed()); // under white text on any panel
    painter.drawEllipse(badge.adjusted(0.5, 0.5, -0.5, -0.5));
    if (size < 16)
        return; // a dot says enough where a digit cannot be read
    QFont font = fontOfPixels(diameter * (text.size() > 1 ? 0.5 : 0.66), *painter.device());
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
}
} // namespace

QImage trayIcon(const std::vector<MenuBarEntry>& entries, int size, int requests) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qreal ring = std::max(1.0, size / 11.0);
    const QRectF whole(0, 0, size, size);
    if (entries.empty()) {
        // The app mark on a light tile, outlined so it stands out on a light panel too.
        QPainterPath tile;
        tile.addRoundedRect(whole.adjusted(0.5, 0.5, -0.5, -0.5), size * 0.25, size * 0.25);
        painter.fillPath(tile, QColor(250, 250, 250));
        painter.setPen(QPen(QColor(0, 0, 0, 110), 1));
        painter.drawPath(tile);
        painter.setFont(fontOfPixels(size * 0.62, image));
        painter.setPen(Qt::black);
        painter.drawText(whole, Qt::AlignCenter, QStringLiteral("\U0001F3C1"));
        return image;
    }
    // The user's avatar inside a white ring, with a faint dark edge for light panels.
    const MenuBarEntry& user = entries.front();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 90));
    painter.drawEllipse(whole);
    painter.setBrush(Qt::white);
    painter.drawEllipse(whole.adjusted(0.75, 0.75, -0.75, -0.75));
    drawAvatar(painter, whole.adjusted(ring + 0.75, ring + 0.75, -ring - 0.75, -ring - 0.75), user.handle,
               user.avatarDataURL);
    drawBadge(painter, size, requests);
    return image;
}

QString menuBarTitleText(const std::vector<MenuBarEntry>& entries) {
    if (entries.empty())
        return QStringLiteral("Burnboard");
    QStringList parts;
    //: After a made-up figure of demo mode
    for (const MenuBarEntry& entry : entries)
        parts << entry.handle + QLatin1Char(' ') + tokenAbbreviation(entry.tokens) +
                     (entry.sample ? QCoreApplication::translate("TrayTitle", " (Sample)") : QString());
    return parts.join(QLatin1String(separator));
}

} // namespace burnboard::TrayTitle
