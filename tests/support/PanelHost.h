#pragma once

// A panel's side of the tray on the test's private session bus: the watcher items register
// with, and a host that reads them and follows their label.
#include "desktop/StatusNotifierTypes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

namespace burnboard::test {

// The panel's side: the watcher items register with, and a host that talks to them.
class PanelHost : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
public:
    PanelHost() : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("panel-host"))) {
        registerStatusNotifierTypes();
        bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this, QDBusConnection::ExportAllSlots);
        bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    ~PanelHost() override {
        bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        QDBusConnection::disconnectFromBus(QStringLiteral("panel-host"));
    }

    // Waits for the answer while the item (maybe in this process) keeps answering.
    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& args = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(items.value(0), path, interface, method);
        message.setArguments(args);
        QDBusPendingCall pending = bus.asyncCall(message);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 10'000)) << qPrintable(method);
        return pending.reply();
    }
    QVariant property(const QString& name) {
        const QDBusMessage reply =
            call(QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("Get"), {QStringLiteral("org.kde.StatusNotifierItem"), name});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    template <typename T> T structured(const QString& name) {
        T value{};
        property(name).value<QDBusArgument>() >> value;
        return value;
    }

    QDBusConnection bus;
    QStringList items;
    QStringList labels;
    int newIcons = 0;

public slots:
    void RegisterStatusNotifierItem(const QString& service) { items << service; }
    void newLabel(const QString& label, const QString&) { labels << label; }
    void newIcon() { ++newIcons; }
};

} // namespace burnboard::test
