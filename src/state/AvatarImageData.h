#pragma once

#include <QImage>
#include <QString>

#include <optional>

// Profile pictures as small JPEG thumbnails inside data URLs.
namespace burnboard::AvatarImageData {

inline constexpr int defaultMaxPixelSize = 160;
inline constexpr double defaultCompression = 0.78;

// "data:image/jpeg;base64,…" of the picture at `path`, its longer side at most maxPixelSize.
std::optional<QString> dataURL(const QString& path, int maxPixelSize = defaultMaxPixelSize,
                               double compression = defaultCompression);
std::optional<QString> dataURL(const QImage& picture, int maxPixelSize = defaultMaxPixelSize,
                               double compression = defaultCompression);
// The picture inside a data URL, or nothing.
std::optional<QImage> image(const std::optional<QString>& dataURL);
// Only ever smaller, aspect kept; nothing for an empty picture.
std::optional<QImage> resized(const QImage& picture, int maxPixelSize);

} // namespace burnboard::AvatarImageData
