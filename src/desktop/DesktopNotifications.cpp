#include "DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace burnboard {

const QString DesktopNotifications::service = QStringLiteral("org.freedesktop.Notifications");

namespace {
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

DesktopNotifications::DesktopNotifications(QObject* parent) : QObject(parent) {
    QDBusConnection::sessionBus().connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                                          SLOT(onActionInvoked(uint, QString)));
}

bool DesktopNotifications::isServiceAvailable() {
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return false;
    if (bus->isServiceRegistered(service))
        return true;
    const QDBusReply<QStringList> activatable = bus->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(service);
}

void DesktopNotifications::show(const QString& summary, const QString& body) {
    if (!isServiceAvailable())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("org.burnboard.burnboard")},
                            {QStringLiteral("category"), QStringLiteral("presence")}};
    call << QStringLiteral("Burnboard") << uint(0) << QStringLiteral("org.burnboard.burnboard") << summary << body
         << QStringList{QStringLiteral("default"), tr("Open Burnboard")} << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isValid())
            m_shown.insert(reply.value());
    });
}

void DesktopNotifications::onActionInvoked(uint id, const QString& action) {
    Q_UNUSED(action)
    if (m_shown.contains(id))
        emit activated();
}

} // namespace burnboard
