#pragma once

#include <QMainWindow>

namespace burnboard {

class ContentView;

// The app's window: fixed 400 × 600, hidden (not destroyed) when closed, with the main
// menu's actions and shortcuts.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(ContentView* content, QWidget* parent = nullptr);
    ContentView* content() const { return m_content; }

signals:
    void quitRequested();
    void shown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    ContentView* m_content;
};

} // namespace burnboard
