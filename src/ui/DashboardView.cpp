#include "DashboardView.h"

#include "Style.h"
#include "state/AppState.h"

#include <QLabel>
#include <QVBoxLayout>

namespace burnboard {

DashboardView::DashboardView(AppState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Style::label(QStringLiteral("@") + state.profile()->handle, Style::Text::headline));
    layout->addStretch();
}

} // namespace burnboard
