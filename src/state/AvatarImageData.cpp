#include "AvatarImageData.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace burnboard::AvatarImageData {

std::optional<QImage> resized(const QImage& picture, int maxPixelSize) {
    const double w = picture.width(), h = picture.height();
    if (w <= 0 || h <= 0)
        return std::nullopt;
    const double scale = std::min({maxPixelSize / w, maxPixelSize / h, 1.0});
    // A bitmap has whole pixels; round the scaled size and keep at least one.
    const QSize size(std::max(1, int(std::lround(w * scale))), std::max(1, int(std::lround(h * scale))));
    QImage result(size, QImage::Format_RGB32);
    result.fill(Qt::white);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), picture.convertToFormat(QImage::Format_RGB32));
    return result;
}

std::optional<QString> dataURL(const QImage& picture, int maxPixelSize, double compression) {
    const std::optional<QImage> small = resized(picture, maxPixelSize);
    if (!small)
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!small->save(&buffer, "JPG", std::clamp(int(std::lround(compression * 100)), 0, 100)))
        return std::nullopt;
    return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(bytes.toBase64());
}

std::optional<QString> dataURL(const QString& path, int maxPixelSize, double compression) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull())
        return std::nullopt;
    return dataURL(picture, maxPixelSize, compression);
}

std::optional<QImage> image(const std::optional<QString>& dataURL) {
    if (!dataURL)
        return std::nullopt;
    // What stands before the comma is not looked at: pictures marked with another type,
    // or not marked at all, are still pictures.
    const qsizetype comma = dataURL->indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(dataURL->mid(comma + 1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QImage picture;
    if (!picture.loadFromData(*decoded))
        return std::nullopt;
    return picture;
}

} // namespace burnboard::AvatarImageData
