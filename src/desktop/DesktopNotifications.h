#pragma once

#include <QObject>
#include <QSet>
#include <QString>

namespace burnboard {

// Desktop notifications through the session's notification service; nothing at all when the
// session has none.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    static const QString service;
    explicit DesktopNotifications(QObject* parent = nullptr);
    // Whether a notification service runs, or can be started, on the session bus.
    static bool isServiceAvailable();
    void show(const QString& summary, const QString& body);

signals:
    // The user clicked one of ours.
    void activated();

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& action);

private:
    QSet<uint> m_shown;
};

} // namespace burnboard
