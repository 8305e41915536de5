/*
 * Small controls shared by the views: a segmented selector, a refresh button that turns into a
 * spinner, a coloured dot, a web link, and two helpers that make plain and disclosure buttons. The
 * widgets keep their own state and report to their owner through signals; those that paint
 * themselves call update after a change, so the new state appears at the next paint.
 */
#include "Controls.h"

#include "Icons.h"
#include "Style.h"

#include <QButtonGroup>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace burnboard {

// Builds one checkable button per segment in a button group, whose default exclusiveness unchecks
// the others. No segment is checked at first; the owner calls setSelected for that.
SegmentedControl::SegmentedControl(const QString& label, const QStringList& segments, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this)) {
    setAccessibleName(label);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < segments.size(); ++i) {
        auto* segment = new QToolButton;
        segment->setText(segments[i]);
        segment->setCheckable(true);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Only the outer corners are round, so the row looks like one piece: of three segments,
        // the first is rounded on the left, the second not at all, the third on the right.
        const char* corner = i == 0 ? "border-top-left-radius: 6px; border-bottom-left-radius: 6px;"
                             : i == segments.size() - 1
                                 ? "border-top-right-radius: 6px; border-bottom-right-radius: 6px;"
                                 : "";
        segment->setStyleSheet(
            QStringLiteral(
                "QToolButton { padding: 3px 8px; border: 1px solid palette(mid); background: palette(button); %1 }"
                "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text);"
                " border-color: palette(highlight); }")
                .arg(QLatin1String(corner)));
        // The position serves as the button's id, so chosen, selected and setSelected all speak of
        // the same index, from 0.
        m_group->addButton(segment, i);
        row->addWidget(segment);
    }
    // The group emits idClicked for clicks, not for setChecked, which is why setSelected stays
    // silent. A click on the segment already selected is reported again.
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::chosen);
}

// Returns -1 while no segment is checked.
int SegmentedControl::selected() const { return m_group->checkedId(); }

// An index without a segment finds no button and leaves the selection as it is.
void SegmentedControl::setSelected(int index) {
    if (QAbstractButton* b = m_group->button(index))
        b->setChecked(true);
}

QAbstractButton* SegmentedControl::segment(int index) const { return m_group->button(index); }

RefreshButton::RefreshButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("Refresh"));
    setFixedSize(sizeHint());
    // A step of 30 degrees each 60 ms makes a full turn in 12 steps, or 720 ms.
    m_tick.setInterval(60);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

// Repeated calls with the same value return early; starting a running timer again would restart
// its interval, and frequent calls could hold the spinner still.
void RefreshButton::setSpinning(bool spinning) {
    if (spinning == m_spinning)
        return;
    m_spinning = spinning;
    if (spinning)
        m_tick.start();
    else
        m_tick.stop();
    update();
}

void RefreshButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = isDown() ? Style::secondary(palette()) : palette().color(QPalette::WindowText);
    if (!m_spinning) {
        const QPixmap arrow = Icons::symbol(QStringLiteral("arrow.clockwise"), color, 13, devicePixelRatioF());
        p.drawPixmap(QPointF((width() - 13) / 2.0, (height() - 13) / 2.0), arrow);
        return;
    }
    // Twelve spokes, fading behind the leading one.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(m_angle);
    // Alpha rises from 0.15 for the first spoke to 1.0 for the last, each drawn 30 degrees further
    // clockwise. The strongest spoke thus leads as m_angle grows, and the timer's step equals the
    // gap between spokes, so each frame moves the pattern by exactly one.
    for (int i = 0; i < 12; ++i) {
        QColor spoke = Style::secondary(palette());
        spoke.setAlphaF(float(0.15 + 0.85 * (i / 11.0)));
        p.setPen(QPen(spoke, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -4), QPointF(0, -7));
        p.rotate(30);
    }
}

Dot::Dot(int diameter, QWidget* parent) : QWidget(parent) { setFixedSize(diameter, diameter); }

void Dot::setColor(const QColor& color) {
    m_color = color;
    update();
}

void Dot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(QRectF(rect()));
}

LinkButton::LinkButton(const QString& text, const QUrl& url, QWidget* parent) : QPushButton(text, parent), m_url(url) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(url.toString());
    setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: palette(link); text-align: left; }"));
    connect(this, &QPushButton::clicked, this, [this] { QDesktopServices::openUrl(m_url); });
}

QPushButton* plainButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    return button;
}

// The button starts closed but leaves content as it is, so the caller hides content first for the
// two to agree. It has no parent until the caller places it. With content as the connection's
// context, the connection ends when content is deleted.
QToolButton* disclosureButton(const QString& text, QWidget* content) {
    auto* button = new QToolButton;
    button->setText(text);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setArrowType(Qt::RightArrow);
    QObject::connect(button, &QToolButton::toggled, content, [button, content](bool open) {
        button->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        content->setVisible(open);
    });
    return button;
}

} // namespace burnboard
