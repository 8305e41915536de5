#include "ui/Components.h"
#include "state/AvatarImageData.h"
#include "ui/AvatarView.h"
#include "ui/Style.h"
#include "ui/UiFixture.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace burnboard;

TEST(AvatarView, InitialsAndTheirSize) {
    const struct {
        const char* handle;
        const char* initials;
    } cases[] = {
        {"quill", "QU"},
        {"q", "Q"},
        {"   wren  ", "WR"},
        {"", ""},
        {"ana bo", "AN"},
        {"e\xcc\x81"
         "cole",
         "E\xcc\x81"
         "C"},
        {"\xf0\x9f\x94\xa5"
         "x",
         "\xf0\x9f\x94\xa5"
         "X"},
        {"\n ab", "AB"},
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

TEST(Style, ElidedTextKeepsWholeCharactersAndEndsWithAnEllipsis) {
    const QFontMetrics metrics(Style::font(Style::Text::callout, QFont::DemiBold));
    const QString wide(64, QChar(0xFF37));                         // Ｗ
    const QString marked = QStringLiteral("W\u0308").repeated(64); // Ẅ
    const QString stacked = QStringLiteral("a\u0301\u0323").repeated(64);
    const struct {
        const char* name;
        QString text;
        int width;
        bool whole;
    } cases[] = {
        {"fits", "@quill", 200, true},
        {"exactly fits", "@quill", metrics.horizontalAdvance("@quill"), true},
        {"wide characters", wide, 200, false},
        {"a letter and one mark", marked, 200, false},
        {"a letter and two marks", stacked, 120, false},
        {"one pixel", wide, 1, false},
    };
    const QString ellipsis(QChar(0x2026));
    for (const auto& c : cases) {
        const QString shown = Style::elidedText(c.text, metrics, c.width);
        if (c.whole) {
            EXPECT_EQ(shown, c.text) << c.name;
            continue;
        }
        EXPECT_LE(metrics.horizontalAdvance(shown), std::max(c.width, metrics.horizontalAdvance(ellipsis))) << c.name;
        ASSERT_TRUE(shown.isEmpty() || shown.endsWith(ellipsis)) << c.name;
        const QString kept = shown.isEmpty() ? shown : shown.chopped(1);
        EXPECT_TRUE(c.text.startsWith(kept)) << c.name;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, c.text);
        graphemes.setPosition(kept.size());
        EXPECT_TRUE(graphemes.isAtBoundary()) << c.name << ": a mark left behind";
    }
}

TEST(Style, MonospacedDigitsKeepTabularFontsAndReplaceOthers) {
    for (const char* family : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "DejaVu Math TeX Gyre"}) {
        QFont font(family);
        font.setPixelSize(38);
        font.setBold(true);
        const QFont figures = Style::monospacedDigits(font);
        EXPECT_TRUE(Style::hasTabularDigits(figures)) << family;
        if (Style::hasTabularDigits(font)) {
            EXPECT_EQ(figures, font) << family << ": a font with tabular digits stays";
        }
    }
}

TEST(Style, WrappedLabelsKeepHeightForWidth) {
    QWidget parent;
    auto* layout = new QVBoxLayout(&parent);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel("The backend receives handles, friend requests, and aggregate token counts only.");
    Style::wrap(label);
    EXPECT_TRUE(label->sizePolicy().hasHeightForWidth());
    layout->addWidget(label);
    layout->addStretch(1);
    parent.resize(400, 600);
    parent.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(label->height(), label->heightForWidth(400));
    EXPECT_LE(layout->minimumSize().height(), label->heightForWidth(400)) << "asks no more than its lines";
    EXPECT_GT(label->height(), label->fontMetrics().height()) << "on several lines";
}

namespace {

// A palette from a colour scheme file's active colours, in QPalette::ColorRole order.
QPalette schemePalette(const QStringList& colors) {
    QPalette palette;
    for (int role = 0; role < colors.size() && role < QPalette::NColorRoles; ++role)
        palette.setColor(QPalette::All, QPalette::ColorRole(role), QColor(colors[role].trimmed()));
    return palette;
}

} // namespace

// With a dark scheme the user's own rank was drawn in the highlight colour at 1.45:1, and
// the reset button in a fixed red at about 1.3:1.
TEST(Style, EveryTextToneIsReadableOnEverySurfaceInLightAndDarkPalettes) {
    QPalette dark = burnboard::test::darkTestPalette();
    dark.setColor(QPalette::Button, QColor(50, 50, 54));
    dark.setColor(QPalette::Highlight, QColor(10, 132, 255));
    const struct {
        const char* name;
        QPalette palette;
    } palettes[] = {
        {"light", QApplication::palette()},
        {"dark", dark},
        // qt6ct's "darker" scheme, as its colour file lists the roles.
        {"darker",
         schemePalette(
             QString("#ffffffff, #ff424245, #ff979797, #ff5e5c5b, #ff302f2e, #ff4a4947, #ffffffff, #ffffffff, "
                     "#ffffffff, #ff3d3d3d, #ff222020, #ffe7e4e0, #ff12608a, #fff9f9f9, #ff0986d3, #ffa70b06, "
                     "#ff5c5b5a, #ffffffff, #ff3f3f36, #ffffffff, #80ffffff")
                 .split(','))},
        // A light scheme with a pale accent.
        {"pale accent",
         [] {
             QPalette p = QApplication::palette();
             p.setColor(QPalette::Highlight, QColor(140, 200, 255));
             return p;
         }()},
    };
    const struct {
        const char* name;
        Style::Tone tone;
    } tones[] = {{"primary", Style::Tone::primary},
                 {"secondary", Style::Tone::secondary},
                 {"accent", Style::Tone::accent},
                 {"green", Style::Tone::green},
                 {"red", Style::Tone::red}};
    for (const auto& p : palettes) {
        SCOPED_TRACE(p.name);
        const QList<QColor> surfaces = Style::textSurfaces(p.palette);
        for (const auto& t : tones) {
            const QColor text = Style::colorOf(t.tone, p.palette);
            for (const QColor& surface : surfaces) {
                const double ratio = Style::contrast(Style::over(text, surface), surface);
                EXPECT_GE(ratio, Style::minimumContrast) << t.name << " " << text.name(QColor::HexArgb).toStdString()
                                                         << " on " << surface.name().toStdString();
            }
        }
        const QColor fill = Style::prominentButtonFill(p.palette);
        EXPECT_GE(Style::contrast(p.palette.color(QPalette::HighlightedText), fill), Style::minimumContrast)
            << "the prominent button";
    }
}
