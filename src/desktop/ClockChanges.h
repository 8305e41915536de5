#pragma once

#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QSocketNotifier;

namespace burnboard {

// Tells when the wall clock is set (by hand, or by NTP stepping it) or the system's time zone
// changes: timers run on the monotonic clock and miss both.
class ClockChanges : public QObject {
    Q_OBJECT
public:
    // `zoneLink` is the link that names the system's time zone.
    explicit ClockChanges(QObject* parent = nullptr, QString zoneLink = QStringLiteral("/etc/localtime"));
    ~ClockChanges() override;

signals:
    void changed();

private:
    void arm();
    void read();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QFileSystemWatcher* m_zone = nullptr;
    QString m_zoneLink;
    QString m_zoneFile; // what the link leads to
};

} // namespace burnboard
