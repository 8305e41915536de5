#include "EditCommands.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace burnboard {

EditCommands::EditCommands(QObject* parent) : QObject(parent) {}

void EditCommands::perform(Command command) {
    // Every text field of the app is a line edit.
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!field)
        return;
    switch (command) {
    case Command::cut: field->cut(); break;
    case Command::copy: field->copy(); break;
    case Command::paste:
    case Command::pasteKey: field->paste(); break;
    case Command::selectAll: field->selectAll(); break;
    }
}

bool EditCommands::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_K || key->modifiers() != Qt::ControlModifier || !qobject_cast<QLineEdit*>(watched))
        return false;
    if (event->type() == QEvent::KeyPress)
        perform(Command::pasteKey);
    event->accept();
    return true;
}

void EditCommands::addActions(QWidget* window) {
    const struct {
        const char* text;
        QKeySequence keys;
        Command command;
    } items[] = {
        {QT_TR_NOOP("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X), Command::cut},
        {QT_TR_NOOP("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), Command::copy},
        {QT_TR_NOOP("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), Command::paste},
        {QT_TR_NOOP("Paste Key"), QKeySequence(Qt::CTRL | Qt::Key_K), Command::pasteKey},
        {QT_TR_NOOP("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A), Command::selectAll},
    };
    for (const auto& item : items) {
        auto* action = new QAction(tr(item.text), window);
        action->setShortcut(item.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        const Command command = item.command;
        QObject::connect(action, &QAction::triggered, window, [command] { perform(command); });
        window->addAction(action);
    }
}

} // namespace burnboard
