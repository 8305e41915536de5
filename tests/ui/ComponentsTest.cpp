#include "state/AvatarImageData.h"
#include "ui/AvatarView.h"
#include "ui/Components.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace burnboard;

TEST(AvatarView, InitialsAndTheirSize) {
    const struct {
        const char* handle;
        const char* initials;
    } cases[] = {
        {"quill", "QU"}, {"q", "Q"}, {"   wren  ", "WR"}, {"", ""}, {"ana bo", "AN"},
        {"e\xcc\x81" "cole", "E\xcc\x81" "C"}, {"\xf0\x9f\x94\xa5" "x", "\xf0\x9f\x94\xa5" "X"}, {"\n ab", "AB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AvatarView::initials(QString::fromUtf8(c.handle)), QString::fromUtf8(c.initials)) << c.handle;
    EXPECT_DOUBLE_EQ(AvatarView::initialsSize(42), 14.28);
    EXPECT_DOUBLE_EQ(AvatarView::initialsSize(30), 12);
    EXPECT_DOUBLE_EQ(AvatarView::initialsSize(100), 34);
}

TEST(AvatarView, APictureFillsTheCircleAndABrokenOneLooksLikeNone) {
    const QPalette palette;
    const QImage none = AvatarView::render("quill", std::nullopt, 42, palette);
    ASSERT_EQ(none.size(), QSize(42, 42));
    EXPECT_EQ(qAlpha(none.pixel(1, 1)), 0) << "outside the circle";
    for (const char* broken : {"no comma", "data:image/jpeg;base64,a b", "data:image/jpeg;base64,AAAA"})
        EXPECT_EQ(AvatarView::render("quill", QString(broken), 42, palette), none) << broken;

    // Wide and marked as PNG: read whatever the media type says, scaled to fill.
    QImage wide(90, 30, QImage::Format_RGB32);
    wide.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    wide.save(&buffer, "PNG");
    const QImage shown = AvatarView::render("quill", "data:image/png;base64," + png.toBase64(), 42, palette);
    for (const QPoint p : {QPoint(21, 4), QPoint(21, 37), QPoint(5, 21)}) {
        EXPECT_GT(shown.pixelColor(p).green(), 200) << p.x() << "," << p.y();
        EXPECT_LT(shown.pixelColor(p).red(), 80);
    }
}

TEST(CleanCard, TitleInCapitalsOnlyWhenGiven) {
    CleanCard untitled;
    EXPECT_EQ(untitled.titleLabel(), nullptr);
    EXPECT_TRUE(untitled.findChildren<QLabel*>().isEmpty());
    CleanCard titled(QString("Leaderboard"));
    ASSERT_NE(titled.titleLabel(), nullptr);
    EXPECT_EQ(titled.titleLabel()->text(), "LEADERBOARD");

    // A narrow content still gets the whole width, at the leading edge.
    QWidget parent;
    auto* layout = new QVBoxLayout(&parent);
    auto* card = new CleanCard;
    auto* narrow = new QLabel("x");
    card->contentLayout()->addWidget(narrow, 0, Qt::AlignLeft);
    layout->addWidget(card);
    parent.resize(400, 200);
    parent.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(card->width(), 400 - layout->contentsMargins().left() - layout->contentsMargins().right());
    EXPECT_EQ(narrow->geometry().left(), 14);
}

TEST(AppMark, KeepsItsSizeWhateverTheLayoutOffers) {
    QWidget parent;
    auto* layout = new QVBoxLayout(&parent);
    auto* mark = new AppMark;
    layout->addWidget(mark);
    parent.resize(300, 300);
    parent.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(mark->size(), QSize(38, 38));
}
