#include "BackendField.h"

#include "Style.h"
#include "model/AppData.h"
#include "model/JoinLink.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace burnboard {

BackendField::BackendField(const QString& address, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_field = new QLineEdit(address);
    m_field->setPlaceholderText(AppData::defaultBackendURL());
    m_field->setAccessibleName(QStringLiteral("Backend"));
    layout->addWidget(m_field);
    m_warning = Style::label(QStringLiteral("Not encrypted: your id and totals travel in the clear."),
                             Style::Text::caption, QFont::Normal, Style::Tone::red);
    Style::wrap(m_warning);
    layout->addWidget(m_warning);
    const auto warnIfInTheClear = [this] { m_warning->setVisible(isUnencryptedRemote(m_field->text())); };
    connect(m_field, &QLineEdit::textChanged, this, warnIfInTheClear);
    warnIfInTheClear();
}

QString BackendField::address() const { return m_field->text().trimmed(); }

} // namespace burnboard
