#pragma once

#include "model/Calendar.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

class QFileSystemWatcher;

namespace burnboard {

class AppState;

struct AutoRefreshTiming {
    int debounceMsecs = 3'000; // a burst of writes is one refresh
    int periodMsecs = 5 * 60'000;
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    std::function<Calendar()> calendar = &Calendar::current;
};

// Keeps the counts live while "Refresh automatically" is on: a refresh soon after Claude
// Code or Codex writes to its logs, every five minutes (the Cursor source changes only
// there), right after midnight (Today, and on their first days Week and Month, begin
// anew), after the machine wakes and when the network comes back.
class AutoRefresh : public QObject {
    Q_OBJECT
public:
    using Timing = AutoRefreshTiming;
    explicit AutoRefresh(AppState& state, Timing timing = Timing(), QObject* parent = nullptr);
    ~AutoRefresh() override;

    // How long after `now` the next local midnight is, a little late so that the new day
    // has begun for every reader of the clock.
    static qint64 msecsUntilNextDay(const QDateTime& now, const Calendar& calendar);

    // Folders and files being watched (for tests).
    QStringList watched() const;

private slots:
    void prepareForSleep(bool sleeping);

private:
    void apply();
    void watchLogs();
    void armDayTimer();
    void trigger();

    AppState& m_state;
    Timing m_timing;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer m_debounce;
    QTimer m_period;
    QTimer m_day;
};

} // namespace burnboard
