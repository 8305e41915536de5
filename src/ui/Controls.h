#pragma once

#include <QAbstractButton>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <vector>

class QButtonGroup;
class QToolButton;

namespace burnboard {

// A row of mutually exclusive segments, one selected.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    SegmentedControl(const QString& label, const QStringList& segments, QWidget* parent = nullptr);
    int selected() const;
    void setSelected(int index); // without emitting chosen
    QAbstractButton* segment(int index) const;

signals:
    void chosen(int index);

private:
    QButtonGroup* m_group;
};

// The footer's refresh button: an arrow, or a small spinner while a refresh runs. It is
// never disabled: pressing it during a refresh starts another.
class RefreshButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit RefreshButton(QWidget* parent = nullptr);
    void setSpinning(bool spinning);
    bool isSpinning() const { return m_spinning; }
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_spinning = false;
    int m_angle = 0;
    QTimer m_tick;
};

// A small filled circle.
class Dot : public QWidget {
    Q_OBJECT
public:
    explicit Dot(int diameter, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_color;
};

// A text that opens a web address in the default browser.
class LinkButton : public QPushButton {
    Q_OBJECT
public:
    LinkButton(const QString& text, const QUrl& url, QWidget* parent = nullptr);
    const QUrl& url() const { return m_url; }

private:
    QUrl m_url;
};

// A button drawn as its label only.
QPushButton* plainButton(const QString& text, QWidget* parent = nullptr);

// A line with an arrow that shows `content` when pressed and hides it again, the arrow
// pointing the way.
QToolButton* disclosureButton(const QString& text, QWidget* content);

} // namespace burnboard
