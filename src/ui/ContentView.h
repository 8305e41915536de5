#pragma once

#include <QWidget>

namespace burnboard {

class AppState;

// The root of the popup and of the main window: the onboarding until a profile exists,
// the dashboard after, on the tinted background, in a fixed 400 × 600 frame.
class ContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize frameSize{400, 600};
    explicit ContentView(AppState& state, QWidget* parent = nullptr);
    // The onboarding or the dashboard, whichever is shown.
    QWidget* screen() const { return m_screen; }

signals:
    void screenChanged();

private:
    void render();

    AppState& m_state;
    QWidget* m_background;
    QWidget* m_screen = nullptr;
    bool m_showsDashboard = false;
};

} // namespace burnboard
