#pragma once

#include "model/LeaderboardRow.h"

#include <QFont>
#include <QImage>

#include <optional>
#include <vector>

// The tray title: each person's round avatar followed by today's count, drawn into one image.
namespace burnboard::TrayTitle {

inline constexpr int avatarSize = 18;

// First letters of the first two space-separated words, or the first two characters.
QString initials(const QString& handle);
// The 18 × 18 avatar: the picture stretched into the circle, or initials on blue; a white ring.
QImage menuBarImage(const QString& handle, const std::optional<QString>& avatarDataURL, qreal devicePixelRatio = 1);
// The square tray icon of `size` pixels: the user's avatar in a white ring, readable on
// light and dark panels, or the app mark before there is a profile.
QImage trayIcon(const std::vector<MenuBarEntry>& entries, int size);
// The same title as text (the tool tip): "Burnboard" without entries.
QString menuBarTitleText(const std::vector<MenuBarEntry>& entries);
// The whole title as one image, in 14-pixel semibold.
QImage menuBarTitle(const std::vector<MenuBarEntry>& entries, const QColor& textColor, qreal devicePixelRatio = 1);

} // namespace burnboard::TrayTitle
