#pragma once

#include "StatusNotifierTypes.h"

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QPoint>

class QDBusServiceWatcher;

namespace burnboard {

// A tray item of our own on the session bus (org.kde.StatusNotifierItem with a
// com.canonical.dbusmenu menu), for panels that host such items: KDE Plasma, GNOME with
// the AppIndicator extension, XFCE, MATE, waybar. They draw a square icon and, where they
// can, the label beside it. Registers with the watcher and again whenever a watcher appears.
class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    explicit StatusNotifierItem(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    static const QString watcherService;
    static bool isWatcherPresent(const QDBusConnection& bus = QDBusConnection::sessionBus());
    // The bus name the item is published under.
    QString serviceName() const { return m_serviceName; }

    void setLabel(const QString& label);
    void setToolTip(const QString& title, const QString& description);
    // One image per size; each is sent as a square pixmap.
    void setIcons(const QList<QImage>& icons);

    QString label() const { return m_label; }
    const SniToolTip& toolTip() const { return m_toolTip; }
    const SniIconPixmaps& iconPixmaps() const { return m_icons; }

signals:
    // A left click at a point on screen (the host says where, or 0,0).
    void activated(QPoint where);
    void openRequested();
    void quitRequested();

    // For the adaptor.
    void labelChanged(const QString& label, const QString& guide);
    void toolTipChanged();
    void iconChanged();

private:
    void registerWithWatcher();

    QDBusConnection m_bus;
    QString m_serviceName;
    QString m_label;
    SniToolTip m_toolTip;
    SniIconPixmaps m_icons;
    QObject* m_menu;
    QDBusServiceWatcher* m_watcher;
};

} // namespace burnboard
