#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace burnboard {

// SIGTERM (kill, logout, systemctl --user stop), SIGINT and SIGHUP as a quit request on the
// event loop, so that the app ends as "Quit Burnboard" ends it: what waits to be written is
// written and the instance lock is released. The handler only writes the signal's number
// to a socket; everything else happens on the main thread. The previous handlers come back
// when this object goes.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    static constexpr int signalNumbers[] = {SIGTERM, SIGINT, SIGHUP};

signals:
    void quitRequested(int signalNumber);

private:
    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_previous[std::size(signalNumbers)];
};

} // namespace burnboard
