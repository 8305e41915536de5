#pragma once

#include "Style.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLayout;
class QScrollArea;
class QVBoxLayout;

namespace burnboard {

// A widget on a filled rounded rectangle, optionally outlined. The colours are computed
// from the palette at each paint, so they follow the system's appearance.
class RoundedBox : public QWidget {
    Q_OBJECT
public:
    using ColorOf = std::function<QColor(const QPalette&)>;
    RoundedBox(qreal radius, ColorOf fill, QWidget* parent = nullptr);
    void setStroke(ColorOf stroke) { m_stroke = std::move(stroke); }
    void setFill(ColorOf fill);
    // A radius of half the height, whatever the height.
    void setCapsule(bool capsule) { m_capsule = capsule; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal m_radius;
    ColorOf m_fill;
    ColorOf m_stroke;
    bool m_capsule = false;
};

// The rounded translucent card around every block; an optional title in capitals above
// its content.
class CleanCard : public RoundedBox {
    Q_OBJECT
public:
    explicit CleanCard(const std::optional<QString>& title = std::nullopt, QWidget* parent = nullptr);
    QVBoxLayout* contentLayout() const { return m_content; }
    QLabel* titleLabel() const { return m_title; }

private:
    QLabel* m_title = nullptr;
    QVBoxLayout* m_content;
};

// A number in white on an accent-coloured circle.
class NumberCircle : public QWidget {
    Q_OBJECT
public:
    NumberCircle(const QString& number, qreal diameter, Style::Text style, QWidget* parent = nullptr);
    const QString& number() const { return m_number; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_number;
};

// The numbered heading of an onboarding step.
class LabeledFieldTitle : public QWidget {
    Q_OBJECT
public:
    LabeledFieldTitle(const QString& number, const QString& title, QWidget* parent = nullptr);
};

// The application's mark: the chequered flag on a small rounded tile.
class AppMark : public QWidget {
    Q_OBJECT
public:
    explicit AppMark(QWidget* parent = nullptr);
    static QString text();

protected:
    void paintEvent(QPaintEvent*) override;
};

// The tinted window background behind everything.
class AppBackground : public QWidget {
    Q_OBJECT
public:
    explicit AppBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A vertical scroll area without a frame whose content sits on the background behind it.
QScrollArea* columnScrollArea(QWidget* column, bool showsBar);
// Deletes every item of a layout and its widget (lists rebuilt on change).
void clearLayout(QLayout* layout);

// A coloured text on a capsule of the same colour, faint ("Connected", the invite code).
RoundedBox* capsuleLabel(QLabel* label, RoundedBox::ColorOf fill, int horizontal, int vertical);

} // namespace burnboard
