#pragma once

#include "Components.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace burnboard {

class AppState;

// Said when the server gave the profile another handle than the one asked for (it was taken
// there): which one the user has now, with a field to choose another and a button to keep it.
class HandleNotice : public RoundedBox {
    Q_OBJECT
public:
    explicit HandleNotice(AppState& state, QWidget* parent = nullptr);
    QLabel* text() const { return m_text; }
    QLineEdit* field() const { return m_field; }
    QPushButton* changeButton() const { return m_change; }
    QPushButton* keepButton() const { return m_keep; }

private:
    void render();
    AppState& m_state;
    QLabel* m_text;
    QLineEdit* m_field;
    QPushButton* m_change;
    QPushButton* m_keep;
};

} // namespace burnboard
