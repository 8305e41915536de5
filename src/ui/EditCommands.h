#pragma once

#include <QObject>

class QAction;
class QWidget;

namespace burnboard {

// The editing commands of the main menu (cut, copy, paste, "Paste Key", select all), sent
// to whichever text field has the keyboard focus, in any of the app's windows.
class EditCommands : public QObject {
    Q_OBJECT
public:
    enum class Command { cut, copy, paste, pasteKey, selectAll };
    explicit EditCommands(QObject* parent = nullptr);

    static void perform(Command command);
    // Ctrl+K pastes; text fields would otherwise take it for "delete to end of line".
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The actions with their shortcuts, added to `window`.
    static void addActions(QWidget* window);
};

} // namespace burnboard
