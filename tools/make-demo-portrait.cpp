// Draws the small portrait used by the demo leaderboard and writes it as a JPEG.
// Usage: make-demo-portrait OUT.jpg
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QImage image(240, 240, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 240);
    sky.setColorAt(0, QColor(96, 150, 196));
    sky.setColorAt(1, QColor(214, 228, 240));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(52, 70, 92)); // shoulders
    p.drawEllipse(QRectF(30, 165, 180, 150));
    p.setBrush(QColor(233, 190, 160)); // neck and face
    p.drawRect(QRectF(103, 135, 34, 40));
    p.drawEllipse(QRectF(78, 58, 84, 104));
    p.setBrush(QColor(92, 58, 38)); // hair
    QPainterPath hair;
    hair.moveTo(76, 100);
    hair.cubicTo(70, 40, 170, 30, 164, 100);
    hair.cubicTo(150, 70, 100, 70, 76, 100);
    p.drawPath(hair);
    p.setBrush(QColor(40, 40, 40)); // eyes
    p.drawEllipse(QRectF(100, 104, 8, 8));
    p.drawEllipse(QRectF(132, 104, 8, 8));
    p.setPen(QPen(QColor(150, 80, 70), 3));
    p.drawArc(QRectF(106, 118, 28, 22), 200 * 16, 140 * 16);
    p.end();
    return image.save(argv[1], "JPG", 85) ? 0 : 1;
}
