#include "AutoRefresh.h"

#include "sources/LocalLogAdapters.h"
#include "state/AppState.h"

#include <QDBusConnection>
#include <QDirIterator>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QNetworkInformation>
#include <QSet>

namespace burnboard {

namespace {
// inotify watches are a shared, limited resource: folders always, files only while they are
// likely to grow.
constexpr int maxWatches = 4'000;
constexpr qint64 recentFileMsecs = 2LL * 24 * 3600 * 1000;
} // namespace

AutoRefresh::AutoRefresh(AppState& state, Timing timing, QObject* parent)
    : QObject(parent), m_state(state), m_timing(std::move(timing)) {
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(m_timing.debounceMsecs);
    connect(&m_debounce, &QTimer::timeout, this, &AutoRefresh::trigger);
    m_period.setInterval(m_timing.periodMsecs);
    connect(&m_period, &QTimer::timeout, this, &AutoRefresh::trigger);
    m_day.setSingleShot(true);
    m_day.setTimerType(Qt::PreciseTimer);
    connect(&m_day, &QTimer::timeout, this, [this] {
        trigger();
        armDayTimer();
    });
    connect(&m_state, &AppState::dataChanged, this, &AutoRefresh::apply);
    // Where logind is there: a refresh after the machine wakes.
    QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                         QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                                         this, SLOT(prepareForSleep(bool)));
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability reachability) {
                    if (reachability == QNetworkInformation::Reachability::Online)
                        trigger();
                });
    }
    apply();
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

void AutoRefresh::apply() {
    const bool on = m_state.autoRefresh();
    if (on == (m_watcher != nullptr))
        return;
    if (!on) {
        delete m_watcher;
        m_watcher = nullptr;
        m_debounce.stop();
        m_period.stop();
        m_day.stop();
        return;
    }
    m_watcher = new QFileSystemWatcher(this);
    // A new session file or folder appears as a change of its folder: watch it too.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        watchLogs();
        m_debounce.start();
    });
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { m_debounce.start(); });
    watchLogs();
    m_period.start();
    armDayTimer();
}

void AutoRefresh::watchLogs() {
    if (!m_watcher)
        return;
    const UsageSourceSettings settings = m_state.data().sourceSettings;
    QStringList roots = ClaudeCodeUsageAdapter(settings).fetchPaths() + CodexUsageAdapter(settings).fetchPaths();
    QStringList folders, files;
    const QDateTime recent = QDateTime::currentDateTimeUtc().addMSecs(-recentFileMsecs);
    for (const QString& root : roots) {
        folders << root;
        QDirIterator it(root, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext() && folders.size() + files.size() < maxWatches) {
            const QFileInfo info(it.next());
            if (info.isDir())
                folders << info.filePath();
            else if (info.lastModified() >= recent)
                files << info.filePath();
        }
    }
    // A set: a new file in a big tree must not cost a scan of every watched path per path.
    const QStringList watchedNow = m_watcher->directories() + m_watcher->files();
    const QSet<QString> already(watchedNow.begin(), watchedNow.end());
    QStringList added;
    for (const QString& path : folders + files) {
        if (!already.contains(path))
            added << path;
    }
    if (!added.isEmpty())
        m_watcher->addPaths(added);
}

void AutoRefresh::armDayTimer() {
    m_day.start(int(std::min<qint64>(msecsUntilNextDay(m_timing.clock(), m_timing.calendar()), 24LL * 3600 * 1000 + 10'000)));
}

void AutoRefresh::prepareForSleep(bool sleeping) {
    if (sleeping || !m_watcher)
        return;
    armDayTimer(); // timers do not count the time asleep
    trigger();
}

void AutoRefresh::trigger() {
    if (m_state.autoRefresh())
        m_state.requestRefresh();
}

} // namespace burnboard
