#include "AutoRefresh.h"

#include "ClockChanges.h"

#include "logs/LogFiles.h"
#include "sources/LocalLogAdapters.h"

#include <QDBusConnection>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QNetworkInformation>
#include <QSet>

#include <algorithm>

namespace burnboard {

namespace {

// inotify watches are shared by every program of the user: take at most a quarter.
int watchLimit() {
    QFile limits(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    bool ok = false;
    const int total = limits.open(QIODevice::ReadOnly) ? limits.readAll().trimmed().toInt(&ok) : 0;
    return std::clamp(ok ? total / 4 : 2'000, 500, 50'000);
}

struct Found {
    QStringList folders;
    std::vector<std::pair<qint64, QString>> files; // modified, path
};

// The folders and log files the readers look at below `folder`: no hidden entries, no
// symbolic links.
void collect(const QString& folder, bool below, Found& found) {
    QDirIterator it(folder, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    below ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir())
            found.folders << info.filePath();
        else if (isLogFile(QFile::encodeName(info.fileName()).toStdString(), LogKinds::rollouts))
            found.files.emplace_back(info.lastModified().toMSecsSinceEpoch(), info.filePath());
    }
}

// The folders the local sources read, whether they exist yet or not.
QStringList logFolders(const UsageSourceSettings& settings) {
    QStringList folders;
    for (const auto& adapter : localLogAdapters(settings))
        folders << adapter->awaitedFolders();
    return folders;
}

// The nearest folder above `path` that exists.
QString existingAncestor(QString path) {
    while (!path.isEmpty() && path != QLatin1String("/")) {
        path = QFileInfo(path).path();
        if (QFileInfo(path).isDir())
            return path == QLatin1String("/") ? QString() : path;
    }
    return {};
}

QSet<QString> watchedBy(const QFileSystemWatcher& watcher) {
    const QStringList paths = watcher.directories() + watcher.files();
    return QSet<QString>(paths.begin(), paths.end());
}

} // namespace

AutoRefresh::AutoRefresh(AppState& state, Timing timing, QObject* parent)
    : QObject(parent), m_state(state), m_timing(std::move(timing)),
      m_watchLimit(m_timing.watchLimit > 0 ? m_timing.watchLimit : watchLimit()) {
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(m_timing.debounceMsecs);
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        // A folder came, went or was renamed: everything is listed again, so watch it all again.
        if (m_foldersChanged && m_watcher)
            watchLogs();
        trigger(takeChanges());
    });
    m_period.setInterval(m_timing.periodMsecs);
    connect(&m_period, &QTimer::timeout, this, [this] {
        // The watcher misses what it does not watch, and inotify drops events when its queue
        // overflows: now and then every file is looked at.
        const bool hourly = ++m_periods % std::max(1, m_timing.periodsPerFullRead) == 0;
        const bool full = !m_everyFileWatched || hourly;
        // Walking the tree for watches runs on this thread: folder changes already do it, so
        // only once an hour besides, not every five minutes when a large tree is not all watched.
        if (hourly)
            watchLogs();
        armDayTimer(); // the clock or the time zone may have changed
        AppState::LogChanges changes = takeChanges();
        trigger(full ? AppState::LogChanges{} : changes);
    });
    m_day.setSingleShot(true);
    m_day.setTimerType(Qt::PreciseTimer);
    connect(&m_day, &QTimer::timeout, this, [this] {
        trigger();
        armDayTimer();
    });
    connect(&m_state, &AppState::dataChanged, this, [this] { apply(false); });
    // Midnight moves with the clock and the time zone: set the day's timer again after every
    // refresh, and at once when either is changed.
    connect(&m_state, &AppState::isRefreshingChanged, this, [this] {
        if (!m_state.isRefreshing() && m_watcher)
            armDayTimer();
    });
    connect(new ClockChanges(this), &ClockChanges::changed, this, [this] {
        if (!m_watcher)
            return;
        armDayTimer();
        trigger();
    });
    // Where logind is there: a refresh after the machine wakes.
    QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"),
                                         QStringLiteral("/org/freedesktop/login1"),
                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                         QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability reachability) {
                    if (reachability == QNetworkInformation::Reachability::Online)
                        trigger();
                });
    }
    apply(true);
}

AutoRefresh::~AutoRefresh() = default;

qint64 AutoRefresh::msecsUntilNextDay(const QDateTime& now, const Calendar& calendar) {
    const QDateTime local = now.toTimeZone(calendar.timeZone);
    const QDateTime nextDay(local.date().addDays(1), QTime(0, 0), calendar.timeZone);
    return std::max<qint64>(0, local.msecsTo(nextDay)) + 2'000;
}

QStringList AutoRefresh::watched() const {
    return m_watcher ? m_watcher->directories() + m_watcher->files() : QStringList();
}

void AutoRefresh::apply(bool starting) {
    const bool on = m_state.autoRefresh();
    if (on == (m_watcher != nullptr))
        return;
    if (!on) {
        delete m_watcher;
        m_watcher = nullptr;
        m_debounce.stop();
        m_period.stop();
        m_day.stop();
        takeChanges();
        return;
    }
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &AutoRefresh::folderChanged);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &AutoRefresh::fileChanged);
    watchLogs();
    m_period.start();
    armDayTimer();
    // What changed before the watches were set is found by reading everything once.
    if (!starting)
        trigger();
}

void AutoRefresh::watchLogs() {
    const UsageSourceSettings settings = m_state.data().sourceSettings;
    Found found;
    QStringList awaited;
    QSet<QString> ancestors;
    for (const auto& adapter : localLogAdapters(settings)) {
        for (const QString& root : adapter->fetchPaths()) {
            const QFileInfo info(root);
            if (info.isFile()) {
                // A database: its writes land in its write-ahead log first.
                found.files.emplace_back(info.lastModified().toMSecsSinceEpoch(), root);
                if (const QFileInfo log(root + QStringLiteral("-wal")); log.isFile())
                    found.files.emplace_back(log.lastModified().toMSecsSinceEpoch(), log.filePath());
                if (!found.folders.contains(info.path()))
                    found.folders << info.path();
                continue;
            }
            found.folders << root;
            collect(root, true, found);
        }
    }
    // A log folder made later (the assistant installed, or first run, after the app started)
    // is seen from the folder above it.
    for (const QString& folder : logFolders(settings)) {
        if (QFileInfo(folder).isDir())
            continue;
        awaited << folder;
        if (const QString above = existingAncestor(folder); !above.isEmpty())
            ancestors.insert(above);
    }
    m_awaited = awaited;
    m_ancestors = ancestors;
    m_logFolders = QSet<QString>(found.folders.begin(), found.folders.end());
    // Sessions being written are the newest files.
    std::sort(found.files.begin(), found.files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList wanted = found.folders;
    for (const QString& ancestor : ancestors)
        if (!wanted.contains(ancestor))
            wanted << ancestor;
    wanted = wanted.mid(0, m_watchLimit);
    for (const auto& [modified, path] : found.files) {
        if (wanted.size() >= m_watchLimit)
            break;
        wanted << path;
    }
    m_everyFileWatched = qsizetype(found.folders.size() + found.files.size()) <= m_watchLimit;
    // What is no longer wanted (gone, renamed, or older than the budget allows) gives its
    // watch up first, so that the budget holds the newest.
    const QSet<QString> wantedSet(wanted.begin(), wanted.end());
    QStringList dropped;
    for (const QString& path : watchedBy(*m_watcher))
        if (!wantedSet.contains(path))
            dropped << path;
    if (!dropped.isEmpty())
        m_watcher->removePaths(dropped);
    const QSet<QString> already = watchedBy(*m_watcher);
    QStringList added;
    for (const QString& path : wanted) {
        if (!already.contains(path))
            added << path;
    }
    watch(added);
    // Only log folders: a folder above one still to come (the home folder, say) is watched for
    // that coming alone, never walked.
    QStringList newLogFolders;
    for (const QString& path : added)
        if (m_logFolders.contains(path))
            newLogFolders << path;
    lookInside(newLogFolders);
}

void AutoRefresh::lookInside(QStringList folders) {
    for (int round = 0; round < 16 && !folders.isEmpty(); ++round) {
        const QSet<QString> already = watchedBy(*m_watcher);
        QStringList added, next;
        for (const QString& folder : folders) {
            if (!QFileInfo(folder).isDir())
                continue;
            Found found;
            collect(folder, false, found);
            for (const QString& sub : found.folders)
                if (!already.contains(sub) && !added.contains(sub)) {
                    added << sub;
                    next << sub;
                }
            for (const auto& [modified, path] : found.files)
                if (!already.contains(path) && !added.contains(path))
                    added << path;
        }
        if (added.isEmpty() || already.size() + added.size() > m_watchLimit)
            return;
        watch(added);
        m_foldersChanged = true; // new files: the next read lists everything
        if (!m_debounce.isActive())
            m_debounce.start();
        folders = next;
    }
}

void AutoRefresh::watch(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    // A path the watcher refuses (inotify's limit reached, a file gone meanwhile) is not
    // watched: the periodic refresh looks at every file then.
    if (!m_watcher->addPaths(paths).isEmpty())
        m_everyFileWatched = false;
}

void AutoRefresh::watchNewIn(const QString& folder) {
    // The watcher forgets what was removed or replaced: ask it what it still watches.
    const QSet<QString> already = watchedBy(*m_watcher);
    Found found;
    collect(folder, false, found);
    for (const QString& sub : QStringList(found.folders)) {
        if (!already.contains(sub))
            collect(sub, true, found); // a new folder: all of it is new
    }
    QStringList added;
    for (const QString& path : found.folders) {
        if (!already.contains(path))
            added << path;
    }
    for (const auto& [modified, path] : found.files) {
        if (!already.contains(path))
            added << path;
    }
    if (already.size() + added.size() > m_watchLimit) {
        // Over the budget: the newest files take the watches of the oldest.
        watchLogs();
        return;
    }
    watch(added);
    lookInside(added);
}

void AutoRefresh::fileChanged(const QString& path) {
    if (!QFileInfo::exists(path)) {
        m_foldersChanged = true; // removed or renamed: its folder tells the rest
    } else {
        if (!m_changedFiles.contains(path))
            m_changedFiles << path;
        // Replaced by a rename: the new file under the old name has no watch yet.
        if (!m_watcher->files().contains(path))
            watch({path});
    }
    // Not restarted by later writes: a log written every second still refreshes.
    if (!m_debounce.isActive())
        m_debounce.start();
}

void AutoRefresh::folderChanged(const QString& folder) {
    if (m_ancestors.contains(folder)) {
        // Above a log folder still to come: only its coming matters. `mkdir -p` makes the
        // folders one at a time, so a nearer one may have come without the log folder: it is
        // watched instead, and looked at once watched, since what was made in it before its
        // watch was set sends nothing.
        if (!followAwaited() && !m_logFolders.contains(folder))
            return;
    }
    m_foldersChanged = true; // a file came, went or was renamed
    if (QFileInfo(folder).isDir()) {
        watchNewIn(folder);
    } else {
        // Renamed or removed: its watches would report under the old name; the folder above
        // tells the new one.
        QStringList gone{folder};
        for (const QString& path : watchedBy(*m_watcher))
            if (path.startsWith(folder + QLatin1Char('/')))
                gone << path;
        m_watcher->removePaths(gone);
    }
    if (!m_debounce.isActive())
        m_debounce.start();
}

bool AutoRefresh::followAwaited() {
    const auto came = [this] {
        return std::any_of(m_awaited.begin(), m_awaited.end(),
                           [](const QString& awaited) { return QFileInfo(awaited).isDir(); });
    };
    for (int round = 0; round < 16; ++round) {
        if (came()) {
            watchLogs();
            return true;
        }
        QSet<QString> nearest;
        for (const QString& awaited : m_awaited)
            if (const QString above = existingAncestor(awaited); !above.isEmpty())
                nearest.insert(above);
        const QSet<QString> already = watchedBy(*m_watcher);
        QStringList added;
        for (const QString& above : nearest)
            if (!already.contains(above))
                added << above;
        m_ancestors.unite(nearest);
        if (added.isEmpty())
            return false;
        watch(added);
    }
    return came();
}

AppState::LogChanges AutoRefresh::takeChanges() {
    AppState::LogChanges changes;
    if (!m_foldersChanged)
        changes.onlyFiles = m_changedFiles;
    m_changedFiles.clear();
    m_foldersChanged = false;
    return changes;
}

void AutoRefresh::armDayTimer() {
    m_day.start(
        int(std::min<qint64>(msecsUntilNextDay(m_timing.clock(), m_timing.calendar()), 24LL * 3600 * 1000 + 10'000)));
}

void AutoRefresh::prepareForSleep(bool sleeping) {
    if (sleeping || !m_watcher)
        return;
    armDayTimer(); // timers do not count the time asleep
    trigger();
}

void AutoRefresh::trigger(AppState::LogChanges changes) {
    if (m_state.autoRefresh())
        m_state.requestRefresh(std::move(changes));
}

} // namespace burnboard
