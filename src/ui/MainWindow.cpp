#include "MainWindow.h"

#include "ContentView.h"
#include "EditCommands.h"
#include "QuitAction.h"

#include <QAction>

namespace burnboard {

MainWindow::MainWindow(ContentView* content, QWidget* parent)
    // No maximize button: the window keeps the popup's size, and the button did nothing.
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                              Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint),
      m_content(content) {
    setWindowTitle(QStringLiteral("Burnboard"));
    setCentralWidget(content);
    setFixedSize(ContentView::frameSize);
    connect(addQuitAction(this), &QAction::triggered, this, &MainWindow::quitRequested);
    EditCommands::addActions(this);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    emit shown();
}

} // namespace burnboard
