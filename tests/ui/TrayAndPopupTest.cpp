/*
 * Checks the parts of the tray that need no bus: where the popup is placed, how titles, initials
 * and request texts are worded, and how the icons are drawn. The text and placement tests run
 * through tables and name the failing row. The image tests sample single pixels and mostly compare
 * them with loose colour limits, so that smoothed edges and scaling do not matter.
 */
#include "state/AvatarImageData.h"
#include "support/TempDir.h"
#include "ui/PopupPlacement.h"
#include "ui/TrayItem.h"
#include "ui/TrayTitle.h"

#include <gtest/gtest.h>

using namespace burnboard;

TEST(PopupPlacement, NextToTheIconInsideTheScreen) {
    // The popup is centred on the icon and then kept inside the available area. On the second
    // screen the icon's centre is x = 3011 (QRect rounds down), and 3011 - 200 gives 2811. At the
    // right corner 1811 - 200 = 1611 would overflow, so x becomes 1920 - 400 = 1520. Without an
    // icon rectangle the cursor takes its place: 500 - 200 = 300.
    const QSize popup(400, 600);
    const struct {
        const char* name;
        QRect available;
        QRect icon;
        QPoint cursor;
        QPoint expected;
    } cases[] = {
        {"top panel, right corner", {0, 28, 1920, 1052}, {1800, 2, 24, 24}, {}, {1520, 28}},
        {"bottom panel, left corner", {0, 0, 1920, 1040}, {100, 1050, 24, 24}, {}, {0, 440}},
        {"left panel", {48, 0, 1872, 1080}, {12, 500, 24, 24}, {}, {48, 480}},
        {"right panel", {0, 0, 1872, 1080}, {1884, 900, 24, 24}, {}, {1472, 480}},
        {"second screen to the right", {1920, 28, 1920, 1052}, {3000, 2, 24, 24}, {}, {2811, 28}},
        {"no icon geometry: the cursor", {0, 28, 1920, 1052}, {}, {500, 10}, {300, 28}},
        {"no icon geometry near the bottom", {0, 0, 1920, 1040}, {}, {1900, 1060}, {1520, 440}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(popupPosition(c.available, c.icon, c.cursor, popup), c.expected) << c.name;
}

TEST(TrayTitle, Initials) {
    // Two words or more give the first character of the first two; a single word gives its first
    // two characters. Only a space separates words, so the tab counts as a character. A letter
    // with its combining accent, or an emoji, is one character and must not be split.
    const struct {
        const char* handle;
        // Some literals below are broken in two because a hex escape takes in every hex digit that
        // follows: the "c" of "cole" would otherwise become part of \x81.
        const char* initials;
    } cases[] = {
        {"ana bo", "AB"},
        {"ana", "AN"},
        {"a", "A"},
        {"", ""},
        {"ana bo cy", "AB"},
        {"  ana", "  "},
        {"e\xcc\x81"
         "cole bo",
         "E\xcc\x81"
         "B"},
        {"\xf0\x9f\x9a\x80 x", "\xf0\x9f\x9a\x80X"},
        {"a\tb", "A\t"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrayTitle::initials(QString::fromUtf8(c.handle)), QString::fromUtf8(c.initials)) << c.handle;
}

TEST(TrayTitle, AvatarsAndTitle) {
    const QImage initialsOnly = TrayTitle::menuBarImage("ana bo", std::nullopt);
    ASSERT_EQ(initialsOnly.size(), QSize(18, 18));
    EXPECT_EQ(qAlpha(initialsOnly.pixel(0, 0)), 0) << "outside the circle";
    const QColor middleLeft = initialsOnly.pixelColor(9, 2); // inside the ring, above the letters
    EXPECT_GT(middleLeft.blue(), 200);
    EXPECT_LT(middleLeft.red(), 60);
    // No comma, invalid base64, and valid base64 that is no picture: each must fall back to the
    // very same image as having no avatar.
    for (const char* broken : {"no comma", "data:image/jpeg;base64,@@@", "data:image/jpeg;base64,AAAA"})
        EXPECT_EQ(TrayTitle::menuBarImage("ana bo", QString(broken)), initialsOnly) << broken;

    QImage red(40, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QImage picture = TrayTitle::menuBarImage("ana", AvatarImageData::dataURL(red));
    EXPECT_GT(picture.pixelColor(9, 9).red(), 200) << "stretched into the circle";
    EXPECT_LT(picture.pixelColor(9, 9).blue(), 60);

    const std::vector<MenuBarEntry> entries{
        {"ana", std::nullopt, 1234}, {"bo", std::nullopt, 300}, {"cy", std::nullopt, 0}};
    EXPECT_EQ(TrayTitle::menuBarTitleText({}), "Burnboard");
    // Counts under a thousand stay plain, 1234 is shortened to 1.2K, and a zero is still shown.
    // Entries keep their order, three spaces apart.
    EXPECT_EQ(TrayTitle::menuBarTitleText(entries), "ana 1.2K   bo 300   cy 0");
    // A made-up demo total says so; friends' counts from the server are real.
    const std::vector<MenuBarEntry> demo{{"ana", std::nullopt, 291'840, true}, {"bo", std::nullopt, 300}};
    EXPECT_EQ(TrayTitle::menuBarTitleText(demo), "ana 291.8K (Sample)   bo 300");
}

// Panels draw tray icons square: the user's avatar in a white ring, or the app mark.
TEST(TrayTitle, RequestTexts) {
    // Zero gives empty texts, one gives the singular. The badge has room for one digit, so 12
    // becomes "9+" while the text keeps the exact number.
    const struct {
        int requests;
        const char *badge, *text;
    } cases[] = {
        {0, "", ""}, {1, "1", "1 friend request"}, {9, "9", "9 friend requests"}, {12, "9+", "12 friend requests"}};
    for (const auto& c : cases) {
        EXPECT_EQ(TrayTitle::badgeText(c.requests), c.badge) << c.requests;
        EXPECT_EQ(TrayTitle::requestsText(c.requests), c.text) << c.requests;
    }
}

TEST(TrayTitle, SquareIconsAtEveryPanelSize) {
    const std::vector<MenuBarEntry> entries{{"ana", std::nullopt, 1234}, {"bo", std::nullopt, 300}};
    for (int size : TrayItem::iconSizes) {
        const QImage avatar = TrayTitle::trayIcon(entries, size);
        ASSERT_EQ(avatar.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(avatar.pixel(0, 0)), 0) << size << ": round";
        // The ring is sampled further in as the icon grows: row 1 at 16 pixels, row 3 at 48.
        const QColor ring = avatar.pixelColor(size / 2, 1 + size / 22);
        EXPECT_GT(ring.red(), 200) << size << ": a white ring";
        EXPECT_GT(ring.blue(), 200) << size;
        const QColor inside = avatar.pixelColor(size / 2, size / 4 + 1);
        EXPECT_GT(inside.blue(), 200) << size << ": initials on blue";
        EXPECT_LT(inside.red(), 80) << size;

        // Friend requests: a red badge at the top right, the rest of the icon as it was.
        const QImage badged = TrayTitle::trayIcon(entries, size, 2);
        // Mirrors the badge's size, half the icon but at least 7 pixels. At 48 the diameter is 24
        // and the sample lies at (28, 12), left of the digit.
        const qreal diameter = std::max(7.0, size * 0.5); // beside the digit, inside the ring
        const QColor badge = badged.pixelColor(int(size - diameter * 0.82), int(diameter / 2));
        EXPECT_GT(badge.red(), 150) << size << ": a red badge";
        EXPECT_LT(badge.green(), 120) << size;
        // A point at the lower left, away from the badge, has to match the plain icon exactly.
        EXPECT_EQ(badged.pixel(size / 4, size - size / 4 - 1), avatar.pixel(size / 4, size - size / 4 - 1)) << size;

        const QImage mark = TrayTitle::trayIcon({}, size);
        ASSERT_EQ(mark.size(), QSize(size, size));
        EXPECT_NE(mark, avatar) << "the app mark before a profile";
        EXPECT_GT(mark.pixelColor(size / 8 + 1, size / 2).lightness(), 150) << size << ": a light tile";
    }
}
