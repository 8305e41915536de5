// Draws the app icon, a chequered flag on a light tile, from one list of shapes: writes the
// scalable SVG and the PNG sizes of the hicolor theme, so that both always match.
// Usage: make-app-icon OUT_FOLDER   (writes OUT_FOLDER/burnboard.svg and OUT_FOLDER/NxN/burnboard.png)
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <vector>

namespace {

// Holds the icon as a list of rounded rectangles in a 512-unit square and renders it twice.
// shapes() builds the list, svg() turns each entry into a rect element, and png() paints the same
// entries scaled to a pixel size. main() writes the SVG first, then one PNG for each size in its
// own folder, and stops with an error code when a file cannot be written.
struct Shape {
    QRectF rect; // in a 512-unit square
    qreal radius;
    QColor fill;
    QColor stroke = Qt::transparent;
    // Zero means no outline: both renderers decide by the width, not by the stroke's colour.
    qreal strokeWidth = 0;
};

// The order is the painting order, so later shapes cover earlier ones: tile, pole, white flag,
// dark squares.
std::vector<Shape> shapes() {
    std::vector<Shape> list;
    // The outline is centred on the edge, so half of its 8 units lies outside: the tile reaches
    // from 12 to 500 and stays within the square.
    list.push_back({{16, 16, 480, 480}, 112, QColor(250, 250, 250), QColor(0, 0, 0, 70), 8});
    list.push_back({{126, 92, 28, 340}, 14, QColor(60, 60, 64)}); // the pole
    const QRectF flag(154, 110, 240, 180);
    list.push_back({flag, 6, Qt::white, QColor(40, 40, 44), 8});
    // Gives square cells: 240 / 4 and 180 / 3 are both 60.
    const int columns = 4, rows = 3;
    const qreal w = flag.width() / columns, h = flag.height() / rows;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Only the dark squares are added, 6 of the 12; the white flag beneath shows through
            // as the others.
            if ((row + column) % 2 == 0)
                list.push_back({{flag.left() + column * w, flag.top() + row * h, w, h}, 0, QColor(30, 30, 34)});
        }
    }
    return list;
}

// Pads each channel to two hex digits, so (30, 30, 34) becomes #1e1e22. Alpha is left out here and
// svg() writes it as a separate opacity attribute.
QString colour(const QColor& c) {
    return QStringLiteral("#%1%2%3")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'));
}

QByteArray svg() {
    QString text = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"512\" height=\"512\" viewBox=\"0 0 512 512\">\n");
    for (const Shape& s : shapes()) {
        text += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" fill=\"%6\"")
                    .arg(s.rect.x())
                    .arg(s.rect.y())
                    .arg(s.rect.width())
                    .arg(s.rect.height())
                    .arg(s.radius)
                    .arg(colour(s.fill));
        if (s.fill.alpha() < 255)
            text += QStringLiteral(" fill-opacity=\"%1\"").arg(s.fill.alphaF());
        if (s.strokeWidth > 0) {
            text += QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\"").arg(colour(s.stroke)).arg(s.strokeWidth);
            // An alpha of 70 is 70 / 255, written as 0.275.
            if (s.stroke.alpha() < 255)
                text += QStringLiteral(" stroke-opacity=\"%1\"").arg(s.stroke.alphaF(), 0, 'f', 3);
        }
        text += QStringLiteral("/>\n");
    }
    return (text + QStringLiteral("</svg>\n")).toUtf8();
}

QImage png(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so the area outside the tile must be cleared first.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 512.0, size / 512.0);
    for (const Shape& s : shapes()) {
        p.setBrush(s.fill);
        // The pen is set for every shape, as it would otherwise carry over from the one before.
        p.setPen(s.strokeWidth > 0 ? QPen(s.stroke, s.strokeWidth) : QPen(Qt::NoPen));
        p.drawRoundedRect(s.rect, s.radius, s.radius);
    }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "Usage: make-app-icon OUT_FOLDER\n");
        // Wrong usage returns 2, a failed write 1.
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    QFile file(out.filePath(QStringLiteral("burnboard.svg")));
    if (!file.open(QIODevice::WriteOnly) || file.write(svg()) < 0)
        return 1;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString folder = out.filePath(QStringLiteral("%1x%1").arg(size));
        QDir().mkpath(folder);
        if (!png(size).save(folder + QStringLiteral("/burnboard.png")))
            return 1;
    }
    return 0;
}
