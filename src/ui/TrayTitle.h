#pragma once

#include "model/LeaderboardRow.h"

#include <QFont>
#include <QImage>

#include <optional>
#include <vector>

// The tray's pictures and text: round avatars, the square tray icon and the title text.
namespace burnboard::TrayTitle {

inline constexpr int avatarSize = 18;

// First letters of the first two space-separated words, or the first two characters.
QString initials(const QString& handle);
// The 18 × 18 avatar: the picture stretched into the circle, or initials on blue; a white ring.
QImage menuBarImage(const QString& handle, const std::optional<QString>& avatarDataURL, qreal devicePixelRatio = 1);
// The square tray icon of `size` pixels: the user's avatar in a white ring, readable on
// light and dark panels, or the app mark before there is a profile. Friend requests waiting
// for an answer show as a count in a red badge at the top right.
QImage trayIcon(const std::vector<MenuBarEntry>& entries, int size, int requests = 0);
// The badge's text: the count, "9+" beyond nine; empty without requests.
QString badgeText(int requests);
// "1 friend request", "2 friend requests"; empty without.
QString requestsText(int requests);
// The same title as text (the tool tip): "Burnboard" without entries.
QString menuBarTitleText(const std::vector<MenuBarEntry>& entries);

} // namespace burnboard::TrayTitle
