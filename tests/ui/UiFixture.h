#pragma once

#include "storage/KeychainStore.h"
#include "support/StateFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

namespace burnboard::test {

// The state fixture as the widgets meet it: the desktop's clock and calendar, a backend where
// nothing listens, and no Cursor key left behind by another test in the one keyring.
struct UiFixture : StateFixture {
    UiFixture() {
        clockRuns = true;
        calendar.reset();
        ConnectionSecrets::deleteAPIKey(CodingApp::cursor);
    }
    AppState& start(const QString& backend = QStringLiteral("http://127.0.0.1:1")) {
        return StateFixture::start(backend);
    }
};

// A dark appearance: the window, its text and the fields, over the light palette's other roles.
inline QPalette darkTestPalette() {
    QPalette dark = QApplication::palette();
    dark.setColor(QPalette::Window, QColor(40, 40, 44));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    return dark;
}

// Lets deferred work (deleteLater, zero timers) happen.
inline void pump(int milliseconds = 0) {
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (clock.elapsed() < milliseconds);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

template <typename W = QAbstractButton> W* findByText(QWidget* root, const QString& text) {
    for (W* widget : root->findChildren<W*>()) {
        if constexpr (std::is_base_of_v<QAbstractButton, W> || std::is_same_v<W, QLabel>) {
            if (widget->text() == text && widget->isVisibleTo(root))
                return widget;
        }
    }
    return nullptr;
}

inline QLineEdit* fieldWithPlaceholder(QWidget* root, const QString& placeholder) {
    for (QLineEdit* field : root->findChildren<QLineEdit*>())
        if (field->placeholderText() == placeholder && field->isVisibleTo(root))
            return field;
    return nullptr;
}

inline void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    // A check box reacts on its box and label only, which sit at its leading edge.
    const QPoint where = qobject_cast<QCheckBox*>(button) ? QPoint(6, button->height() / 2) : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, where);
}

inline void type(QLineEdit* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, text);
}

// True when nothing of `widget` is cut off at the left or right edge of `root` (the column
// may scroll it out of view vertically).
inline bool withinWidth(QWidget* widget, QWidget* root) {
    if (!widget || !widget->isVisibleTo(root))
        return false;
    const int left = widget->mapTo(root, QPoint()).x();
    return left >= 0 && left + widget->width() <= root->width();
}

// An elided label shows a leading run of whole characters (a letter with its marks is one)
// and "…", and keeps the full text in its tool tip.
inline void expectElided(QLabel* label, const QString& full) {
    ASSERT_NE(label, nullptr);
    const QString shown = label->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    const QString kept = shown.chopped(1);
    EXPECT_TRUE(full.startsWith(kept)) << shown.toStdString();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, full);
    graphemes.setPosition(kept.size());
    EXPECT_TRUE(graphemes.isAtBoundary()) << "a character split from its marks: " << shown.toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->width());
    EXPECT_EQ(label->toolTip(), full);
}

inline bool wrappedLabelsFit(QWidget* root) {
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->wordWrap() && label->isVisibleTo(root) && !label->text().isEmpty() &&
            label->height() != label->heightForWidth(label->width()))
            return false;
    return true;
}

// Every word-wrapped label under `root` is exactly as tall as its lines at its width, once
// the layouts have taken in texts that arrived last (a layout request is a posted event,
// and one posted while events are being sent waits for the next turn of the loop).
inline void expectWrappedLabelsFit(QWidget* root) {
    (void)QTest::qWaitFor([root] { return wrappedLabelsFit(root); }, 5000); // judged below either way
    int checked = 0;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->wordWrap() || !label->isVisibleTo(root) || label->text().isEmpty())
            continue;
        ++checked;
        EXPECT_EQ(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    }
    EXPECT_GT(checked, 0);
}

// Lays out and paints what is pending, then the widget as the screen would show it.
inline QImage shown(QWidget* widget) {
    QCoreApplication::sendPostedEvents();
    return widget->grab().toImage();
}

} // namespace burnboard::test
