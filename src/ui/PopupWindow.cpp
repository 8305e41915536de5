/*
 * Toggles a frameless, fixed-size window that holds the content view. A hidden popup first finds
 * its screen, then moves to the corner popupPosition() gives, and only then shows itself and takes
 * the focus. Quitting is only passed on as quitRequested.
 */
#include "PopupWindow.h"

#include "ContentView.h"
#include "EditCommands.h"
#include "PopupPlacement.h"
#include "QuitAction.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace burnboard {

PopupWindow::PopupWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Burnboard"));
    setFixedSize(ContentView::frameSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(addQuitAction(this), &QAction::triggered, this, &PopupWindow::quitRequested);
    EditCommands::addActions(this);
}

void PopupWindow::setContent(ContentView* content) {
    m_content = content;
    layout()->addWidget(content);
}

void PopupWindow::toggle(const QRect& iconRect) {
    if (isVisible()) {
        hide();
        return;
    }
    const QPoint cursor = QCursor::pos();
    // An empty icon rectangle leaves the cursor to pick the screen. screenAt() gives null for a
    // point on no screen; the primary screen then stands in.
    QScreen* screen =
        iconRect.isEmpty() ? QGuiApplication::screenAt(cursor) : QGuiApplication::screenAt(iconRect.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        move(popupPosition(screen->availableGeometry(), iconRect, cursor, size()));
    show();
    raise();
    activateWindow(); // so that its fields take the keyboard
}

} // namespace burnboard
