#pragma once

#include <QWidget>

namespace burnboard {

class AppState;

class DashboardView : public QWidget {
    Q_OBJECT
public:
    explicit DashboardView(AppState& state, QWidget* parent = nullptr);

private:
    AppState& m_state;
};

} // namespace burnboard
