#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

namespace burnboard::test {

// The visible message box the app put up under `name`, once it is there; null if it never was.
inline QMessageBox* messageBox(const QString& name, int waitMsecs) {
    QMessageBox* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->objectName() == name && box->isVisible())
                    found = box;
            return found != nullptr;
        },
        waitMsecs);
    return found;
}

// The box's button with this title, mnemonic aside; null when it has none.
inline QAbstractButton* buttonTitled(QMessageBox* box, const QString& title) {
    for (QAbstractButton* button : box->buttons())
        if (button->text().remove('&') == title)
            return button;
    return nullptr;
}

} // namespace burnboard::test
