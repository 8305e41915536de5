#include "MainWindow.h"

#include "ContentView.h"
#include "EditCommands.h"

#include <QAction>

namespace burnboard {

MainWindow::MainWindow(ContentView* content, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                              Qt::WindowMinimizeButtonHint),
      m_content(content) {
    setWindowTitle(QStringLiteral("Burnboard"));
    setCentralWidget(content);
    setFixedSize(ContentView::frameSize);
    auto* quit = new QAction(QStringLiteral("Quit Burnboard"), this);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::WindowShortcut);
    connect(quit, &QAction::triggered, this, &MainWindow::quitRequested);
    addAction(quit);
    EditCommands::addActions(this);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    emit shown();
}

} // namespace burnboard
