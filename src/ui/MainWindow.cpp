#include "MainWindow.h"

#include "ContentView.h"
#include "EditCommands.h"
#include "QuitAction.h"

#include <QAction>

namespace burnboard {

MainWindow::MainWindow(ContentView* content, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                              Qt::WindowMinimizeButtonHint),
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
