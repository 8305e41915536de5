#include "Components.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace burnboard {

RoundedBox::RoundedBox(qreal radius, ColorOf fill, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_fill(std::move(fill)) {}

void RoundedBox::setFill(ColorOf fill) {
    m_fill = std::move(fill);
    update();
}

void RoundedBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = m_capsule ? r.height() / 2 : m_radius;
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    if (m_fill)
        p.fillPath(path, m_fill(palette()));
    if (m_stroke) {
        p.setPen(QPen(m_stroke(palette()), 1));
        p.drawPath(path);
    }
}

CleanCard::CleanCard(const std::optional<QString>& title, QWidget* parent)
    : RoundedBox(
          18, [](const QPalette& p) { return Style::material(p); }, parent) {
    setStroke([](const QPalette& p) { return Style::secondary(p, 0.12); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(12);
    if (title) {
        // Shown in capitals; the caller's text stays as given in the accessible name.
        m_title = Style::label(title->toUpper(), Style::Text::subheadline, QFont::Bold, Style::Tone::secondary);
        QFont f = m_title->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
        m_title->setFont(f);
        m_title->setAccessibleName(*title);
        stack->addWidget(m_title);
    }
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    stack->addLayout(m_content);
}

NumberCircle::NumberCircle(const QString& number, qreal diameter, Style::Text style, QWidget* parent)
    : QWidget(parent), m_number(number) {
    setFixedSize(qRound(diameter), qRound(diameter));
    setFont(Style::font(style, QFont::Bold));
}

void NumberCircle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Style::accent(palette()));
    p.drawEllipse(QRectF(rect()));
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, m_number);
}

LabeledFieldTitle::LabeledFieldTitle(const QString& number, const QString& title, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new NumberCircle(number, 20, Style::Text::caption));
    row->addWidget(Style::label(title, Style::Text::headline));
    row->addStretch();
}

AppMark::AppMark(QWidget* parent) : QWidget(parent) {
    setFixedSize(38, 38);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
}

QString AppMark::text() { return QStringLiteral("\U0001F3C1"); }

void AppMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
    p.fillPath(tile, Style::material(palette()));
    p.setPen(QPen(Style::secondary(palette(), 0.12), 1));
    p.drawPath(tile);
    p.setFont(Style::fontOfSize(18));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter, text());
}

AppBackground::AppBackground(QWidget* parent) : QWidget(parent) {}

void AppBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Style::windowBackground(palette()));
    QLinearGradient tint(rect().topLeft(), rect().bottomRight());
    tint.setColorAt(0, Style::withOpacity(Style::accent(palette()), 0.10));
    tint.setColorAt(0.5, Qt::transparent);
    tint.setColorAt(1, Style::secondary(palette(), 0.06));
    p.fillRect(rect(), tint);
}

QScrollArea* columnScrollArea(QWidget* column, bool showsBar) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(showsBar ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(column);
    // After setWidget, which turns the filling on: the window's tint shows under the column.
    column->setAutoFillBackground(false);
    return scroll;
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

RoundedBox* capsuleLabel(QLabel* label, RoundedBox::ColorOf fill, int horizontal, int vertical) {
    auto* box = new RoundedBox(0, std::move(fill));
    box->setCapsule(true);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
    layout->addWidget(label);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return box;
}

} // namespace burnboard
