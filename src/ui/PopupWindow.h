#pragma once

#include <QWidget>

namespace burnboard {

class AppState;
class ContentView;

// The dashboard under the tray item: a frameless tool window that stays open until the
// tray item is clicked again.
class PopupWindow : public QWidget {
    Q_OBJECT
public:
    explicit PopupWindow(QWidget* parent = nullptr);
    void setContent(ContentView* content);
    ContentView* content() const { return m_content; }
    // Shows the popup next to `iconRect` (or the cursor when it is empty), or closes it.
    void toggle(const QRect& iconRect);

signals:
    void quitRequested();

private:
    ContentView* m_content = nullptr;
};

} // namespace burnboard
