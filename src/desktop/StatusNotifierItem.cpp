#include "StatusNotifierItem.h"

#include "StatusNotifierAdaptors.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

#include <unistd.h>

namespace burnboard {

const QString StatusNotifierItem::watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

namespace {
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString menuPath = QStringLiteral("/MenuBar");
} // namespace

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_menu(new QObject(this)),
      m_watcher(new QDBusServiceWatcher(watcherService, m_bus, QDBusServiceWatcher::WatchForRegistration, this)) {
    registerStatusNotifierTypes();
    new StatusNotifierItemAdaptor(this);
    new DBusMenuAdaptor(m_menu, this);
    static int instances = 0;
    m_serviceName = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(::getpid()).arg(++instances);
    m_bus.registerService(m_serviceName);
    m_bus.registerObject(itemPath, this, QDBusConnection::ExportAdaptors);
    m_bus.registerObject(menuPath, m_menu, QDBusConnection::ExportAdaptors);
    // A panel restarted (or started after us) runs a new watcher: tell it about the item.
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierItem::registerWithWatcher);
    registerWithWatcher();
}

StatusNotifierItem::~StatusNotifierItem() {
    m_bus.unregisterObject(menuPath);
    m_bus.unregisterObject(itemPath);
    m_bus.unregisterService(m_serviceName);
}

bool StatusNotifierItem::isWatcherPresent(const QDBusConnection& bus) {
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(watcherService).value();
}

void StatusNotifierItem::registerWithWatcher() {
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, QStringLiteral("/StatusNotifierWatcher"),
                                                       watcherService, QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    m_bus.asyncCall(call); // no answer needed; without a watcher it simply fails
}

void StatusNotifierItem::setLabel(const QString& label) {
    if (label == m_label)
        return;
    m_label = label;
    emit labelChanged(m_label, m_label);
}

void StatusNotifierItem::setToolTip(const QString& title, const QString& description) {
    if (title == m_toolTip.title && description == m_toolTip.description)
        return;
    m_toolTip.title = title;
    m_toolTip.description = description;
    emit toolTipChanged();
}

void StatusNotifierItem::setIcons(const QList<QImage>& icons) {
    SniIconPixmaps pixmaps;
    for (const QImage& icon : icons)
        pixmaps << SniIconPixmap::fromImage(icon);
    if (pixmaps == m_icons)
        return; // panels redraw on every NewIcon
    m_icons = pixmaps;
    m_toolTip.icons = pixmaps;
    emit iconChanged();
}

} // namespace burnboard
