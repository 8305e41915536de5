#include "HandleNotice.h"

#include "Style.h"
#include "state/AppState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace burnboard {

HandleNotice::HandleNotice(AppState& state, QWidget* parent)
    : RoundedBox(
          10, [](const QPalette& p) { return Style::secondary(p, 0.10); }, parent),
      m_state(state) {
    setObjectName(QStringLiteral("handleNotice"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 10, 12, 10);
    stack->setSpacing(8);
    m_text = Style::label({}, Style::Text::caption, QFont::DemiBold);
    m_text->setTextFormat(Qt::PlainText);
    Style::wrap(m_text);
    stack->addWidget(m_text);
    auto* row = new QHBoxLayout;
    m_field = new QLineEdit;
    m_field->setAccessibleName(tr("Another handle"));
    m_field->setPlaceholderText(tr("Another handle"));
    row->addWidget(m_field, 1);
    //: Button: takes the handle typed beside it
    m_change = new QPushButton(tr("Change"));
    m_change->setEnabled(false);
    row->addWidget(m_change);
    m_keep = new QPushButton;
    row->addWidget(m_keep);
    stack->addLayout(row);
    connect(m_field, &QLineEdit::textChanged, this,
            [this] { m_change->setEnabled(!AppState::normalizeHandle(m_field->text()).isEmpty()); });
    const auto change = [this] {
        if (!m_change->isEnabled())
            return;
        m_state.changeHandle(m_field->text());
        m_field->clear();
    };
    connect(m_change, &QPushButton::clicked, this, change);
    connect(m_field, &QLineEdit::returnPressed, this, change);
    connect(m_keep, &QPushButton::clicked, this, [this] { m_state.keepGivenHandle(); });
    connect(&m_state, &AppState::takenHandleChanged, this, &HandleNotice::render);
    connect(&m_state, &AppState::dataChanged, this, &HandleNotice::render);
    render();
}

void HandleNotice::render() {
    const auto& taken = m_state.takenHandle();
    const auto& profile = m_state.profile();
    setVisible(taken && profile);
    if (!taken || !profile)
        return;
    m_text->setText(tr("@%1 was taken on this server, so you are @%2. Friends find you by that name.")
                        .arg(*taken, profile->handle));
    m_keep->setText(tr("Keep @%1").arg(profile->handle));
}

} // namespace burnboard
