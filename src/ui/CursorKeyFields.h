#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace burnboard {

class AppState;

// The masked Cursor Admin API key field with its "Paste Key" button, and the optional
// account e-mail field. Onboarding, the dashboard's Cursor card and the settings share it.
class CursorKeyFields : public QWidget {
    Q_OBJECT
public:
    explicit CursorKeyFields(QWidget* parent = nullptr);
    QLineEdit* keyField() const { return m_key; }
    QLineEdit* emailField() const { return m_email; }
    QPushButton* pasteButton() const { return m_paste; }
    // The typed key is blank once trimmed.
    bool keyIsBlank() const;
    // A "Connect Cursor API" button, enabled while a key is typed, that saves the key and the
    // e-mail (an empty one is dropped there) in `state` and then empties the key field.
    QPushButton* makeConnectButton(AppState& state);

signals:
    void keyChanged();

private:
    QLineEdit* m_key;
    QLineEdit* m_email;
    QPushButton* m_paste;
};

} // namespace burnboard
