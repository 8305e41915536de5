#include "ClockChanges.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace burnboard {

ClockChanges::ClockChanges(QObject* parent, QString zoneLink) : QObject(parent), m_zoneLink(std::move(zoneLink)) {
    // A timer far in the future on the wall clock, cancelled by the kernel whenever the clock
    // is set: its descriptor then becomes readable with ECANCELED.
    m_fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &ClockChanges::read);
        arm();
    }
    // The time zone is a link that tools replace: watched through its folder.
    m_zone = new QFileSystemWatcher(this);
    m_zoneFile = QFileInfo(m_zoneLink).canonicalFilePath();
    m_zone->addPath(QFileInfo(m_zoneLink).absolutePath());
    connect(m_zone, &QFileSystemWatcher::directoryChanged, this, [this] {
        const QString zone = QFileInfo(m_zoneLink).canonicalFilePath();
        if (zone == m_zoneFile)
            return;
        m_zoneFile = zone;
        emit changed();
    });
}

ClockChanges::~ClockChanges() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void ClockChanges::arm() {
    itimerspec far{};
    far.it_value.tv_sec = std::time(nullptr) + 10LL * 365 * 24 * 3600;
    ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr);
}

void ClockChanges::read() {
    std::uint64_t expirations = 0;
    const ssize_t n = ::read(m_fd, &expirations, sizeof expirations);
    if (n < 0 && errno == ECANCELED) {
        arm();
        emit changed();
    } else if (n < 0 && errno == EAGAIN) {
        return;
    } else {
        arm();
    }
}

} // namespace burnboard
