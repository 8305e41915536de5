#pragma once

#include "desktop/BoardHost.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace burnboard {

class AppState;

// "Host a board" and "Stop Hosting": asks, starts or stops the board on this computer, points
// the profile at it, and says what reaches it.
class BoardHosting : public QObject {
    Q_OBJECT
public:
    BoardHosting(AppState& state, std::function<QWidget*()> dialogParent, BoardHost::Options options,
                 QObject* parent = nullptr);
    void askToHost();
    void askToStop();
    // A board hosted before (a process, after the computer restarted) runs again.
    void resume();
    BoardHost& host() { return m_host; }

private:
    QCoro::Task<> hostNow();
    AppState& m_state;
    std::function<QWidget*()> m_dialogParent;
    BoardHost m_host;
    bool m_starting = false;
};

} // namespace burnboard
