#include "ContentView.h"

#include "Components.h"
#include "DashboardView.h"
#include "OnboardingView.h"
#include "state/AppState.h"

#include <QVBoxLayout>

namespace burnboard {

ContentView::ContentView(AppState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setFixedSize(frameSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_background = new AppBackground;
    auto* inner = new QVBoxLayout(m_background);
    inner->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_background);
    connect(&m_state, &AppState::dataChanged, this, &ContentView::render);
    render();
}

void ContentView::render() {
    const bool dashboard = m_state.profile().has_value();
    if (m_screen && dashboard == m_showsDashboard)
        return;
    m_showsDashboard = dashboard;
    if (m_screen) {
        // Later: the old screen may be the sender still running ("Start Tracking").
        m_screen->hide();
        m_screen->deleteLater();
    }
    // A fresh screen each time: typed text and switches start afresh.
    if (dashboard)
        m_screen = new DashboardView(m_state);
    else
        m_screen = new OnboardingView(m_state);
    m_screen->setFixedSize(frameSize);
    m_background->layout()->addWidget(m_screen);
    emit screenChanged();
}

} // namespace burnboard
