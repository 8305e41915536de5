#pragma once

#include "model/Calendar.h"
#include "state/AppState.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>

class QFileSystemWatcher;

namespace burnboard {

struct AutoRefreshTiming {
    // A refresh this long after the first write of a burst: writes every second still show
    // within seconds, and cost one refresh per interval.
    int debounceMsecs = 5'000;
    int periodMsecs = 5 * 60'000;
    // Every so many periods, every log file is looked at, watched or not.
    int periodsPerFullRead = 12;
    // How many folders and files may be watched; 0: a quarter of what inotify allows the user.
    int watchLimit = 0;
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
    // Every log file is watched, not only the most recent ones (for tests).
    bool watchesEveryFile() const { return m_everyFileWatched; }
    // How long until the refresh of the next day (for tests).
    int msecsToNextDay() const { return m_day.remainingTime(); }

private slots:
    void prepareForSleep(bool sleeping);

private:
    // Follows the setting; `starting` when the app's first refresh is still to come.
    void apply(bool starting);
    // Watches every log folder and as many log files as the budget allows, newest first (older
    // ones give their watch up), and the nearest existing folder above each log folder that
    // does not exist yet.
    void watchLogs();
    // A folder changed: watches what is new in it.
    void watchNewIn(const QString& folder);
    // What was made in these folders before their watches were set sends no event: it is
    // looked for once they are watched, and watched in turn.
    void lookInside(QStringList folders);
    // A log folder awaited from above has come (then everything is watched again), or a
    // nearer folder on its way has, which is watched in its place.
    bool followAwaited();
    // Adds watches; what the watcher refuses is not watched.
    void watch(const QStringList& paths);
    void fileChanged(const QString& path);
    void folderChanged(const QString& folder);
    // What the watcher saw since the last refresh it started.
    AppState::LogChanges takeChanges();
    void armDayTimer();
    void trigger(AppState::LogChanges changes = {});

    AppState& m_state;
    Timing m_timing;
    QFileSystemWatcher* m_watcher = nullptr;
    int m_watchLimit;
    bool m_everyFileWatched = false;
    // Log folders that do not exist yet, and the folders above them watched until they do.
    QStringList m_awaited;
    QSet<QString> m_ancestors;
    QSet<QString> m_logFolders; // the log folders and every folder below them
    QStringList m_changedFiles;
    bool m_foldersChanged = false;
    int m_periods = 0;
    QTimer m_debounce;
    QTimer m_period;
    QTimer m_day;
};

} // namespace burnboard
