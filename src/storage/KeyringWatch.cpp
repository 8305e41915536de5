#include "KeyringWatch.h"

#include <QDBusConnection>

namespace burnboard {

namespace {
const QString secretService = QStringLiteral("org.freedesktop.secrets");
} // namespace

KeyringWatch::KeyringWatch(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // A collection's Locked changes with both: services differ in which they send.
    bus.connect(secretService, QStringLiteral("/org/freedesktop/secrets"),
                QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("CollectionChanged"), this,
                SIGNAL(changed()));
    bus.connect(secretService, QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("PropertiesChanged"), {QStringLiteral("org.freedesktop.Secret.Collection")}, QString(),
                this, SIGNAL(changed()));
}

} // namespace burnboard
