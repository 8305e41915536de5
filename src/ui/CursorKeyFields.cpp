/*
 * Input fields for a Cursor API key and an optional account email, with a paste button and a
 * connect button made on request. Each edit of the key emits keyChanged, which the connect button
 * follows to enable or disable itself.
 */
#include "CursorKeyFields.h"

#include "Clipboard.h"
#include "state/AppState.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace burnboard {

CursorKeyFields::CursorKeyFields(QWidget* parent) : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_key = new QLineEdit;
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setPlaceholderText(tr("Cursor Admin API key"));
    m_key->setAccessibleName(tr("Cursor Admin API key"));
    m_paste = new QPushButton(tr("Paste Key"));
    row->addWidget(m_key, 1);
    row->addWidget(m_paste);
    stack->addLayout(row);
    m_email = new QLineEdit;
    m_email->setPlaceholderText(tr("Cursor account email, optional"));
    m_email->setAccessibleName(tr("Cursor account email, optional"));
    stack->addWidget(m_email);
    // The clipboard's text replaces the field, also when it is empty.
    connect(m_paste, &QPushButton::clicked, this, [this] { m_key->setText(Clipboard::pastedText()); });
    connect(m_key, &QLineEdit::textChanged, this, &CursorKeyFields::keyChanged);
}

// Spaces alone count as blank, so they don't enable the connect button.
bool CursorKeyFields::keyIsBlank() const { return m_key->text().trimmed().isEmpty(); }

// Makes a button without a parent; the caller places it. A click reads these fields and uses the
// state by reference, so the state has to outlive this widget or the button.
QPushButton* CursorKeyFields::makeConnectButton(AppState& state) {
    auto* button = new QPushButton(tr("Connect Cursor API"));
    button->setMinimumWidth(button->sizeHint().width() + 12);
    button->setEnabled(!keyIsBlank());
    connect(this, &CursorKeyFields::keyChanged, button, [this, button] { button->setEnabled(!keyIsBlank()); });
    connect(button, &QPushButton::clicked, this, [this, &state] {
        // The key is handed over before the field is emptied. Clearing it emits keyChanged, which
        // disables the button again until a new key is entered; the email stays in its field.
        state.saveAPIConnection(CodingApp::cursor, m_key->text(), m_email->text());
        m_key->clear();
    });
    return button;
}

} // namespace burnboard
