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
    m_field->setPlaceholderText(AppData::defaultBackendURL().isEmpty() ? tr("None: this computer only")
                                                                       : AppData::defaultBackendURL());
    //: The server the app sends its totals to
    m_field->setAccessibleName(tr("Backend"));
    layout->addWidget(m_field);
    m_problem = Style::label({}, Style::Text::caption, QFont::Normal, Style::Tone::red);
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setObjectName(QStringLiteral("backendProblem"));
    Style::wrap(m_problem);
    layout->addWidget(m_problem);
    m_warning = Style::label(tr("Not encrypted: your id and totals travel in the clear."), Style::Text::caption,
                             QFont::Normal, Style::Tone::red);
    Style::wrap(m_warning);
    layout->addWidget(m_warning);
    const auto recheck = [this] {
        const ServerAddress typed = checked();
        m_problem->setText(typed.problem);
        m_problem->setVisible(!typed.usable());
        m_warning->setVisible(typed.usable() && isUnencryptedRemote(typed.url));
        emit checkedChanged();
    };
    connect(m_field, &QLineEdit::textChanged, this, recheck);
    recheck();
}

ServerAddress BackendField::checked() const { return ServerAddress::fromTyped(m_field->text()); }

} // namespace burnboard
