#include "QuitAction.h"

#include <QAction>
#include <QWidget>

namespace burnboard {

QAction* addQuitAction(QWidget* window) {
    auto* quit = new QAction(QStringLiteral("Quit Burnboard"), window);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::WindowShortcut);
    window->addAction(quit);
    return quit;
}

} // namespace burnboard
