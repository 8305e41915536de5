/*
 * Builds a quit action that the window owns; its shortcut works window-wide, and the caller
 * connects what a trigger does.
 */
#include "QuitAction.h"

#include <QAction>
#include <QCoreApplication>
#include <QWidget>

namespace burnboard {

QAction* addQuitAction(QWidget* window) {
    auto* quit = new QAction(QCoreApplication::translate("QuitAction", "Quit Burnboard"), window);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::WindowShortcut);
    window->addAction(quit);
    return quit;
}

} // namespace burnboard
