#include "TrayItem.h"

#include "TrayTitle.h"
#include "desktop/StatusNotifierItem.h"

#include <QDBusServiceWatcher>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace burnboard {

namespace {
// Plain lines: GTK hosts refuse markup they do not know (<br/>) and show an empty box.
QString toolTipLines(const std::vector<MenuBarEntry>& entries, int requests) {
    QStringList lines;
    for (const MenuBarEntry& entry : entries)
        lines << TrayTitle::menuBarTitleText({entry});
    if (requests > 0)
        lines << TrayTitle::requestsText(requests);
    return lines.join(QLatin1Char('\n'));
}
} // namespace

TrayItem::TrayItem(QObject* parent) : QObject(parent) {
    // A panel that starts after the app (at login, the usual race) brings a watcher later.
    // Watched before looking, so that one starting in between is not missed; an XEmbed tray
    // that starts later is picked up by QSystemTrayIcon itself.
    m_watcher = new QDBusServiceWatcher(StatusNotifierItem::watcherService, QDBusConnection::sessionBus(),
                                        QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        if (m_item)
            return; // the item registers again by itself
        delete m_icon;
        m_icon = nullptr;
        delete m_menu;
        m_menu = nullptr;
        useStatusNotifierItem();
        setEntries(m_entries, m_requests);
    });
    if (StatusNotifierItem::isWatcherPresent())
        useStatusNotifierItem();
    else
        useSystemTrayIcon();
    setEntries({});
}

void TrayItem::useStatusNotifierItem() {
    m_item = new StatusNotifierItem(QDBusConnection::sessionBus(), this);
    connect(m_item, &StatusNotifierItem::activated, this, [this](QPoint where) {
        m_lastClick = where;
        emit clicked();
    });
    connect(m_item, &StatusNotifierItem::openRequested, this, &TrayItem::openRequested);
    connect(m_item, &StatusNotifierItem::quitRequested, this, &TrayItem::quitRequested);
}

void TrayItem::useSystemTrayIcon() {
    m_icon = new QSystemTrayIcon(this);
    m_menu = new QMenu;
    m_menu->addAction(tr("Open Burnboard"), this, &TrayItem::openRequested);
    m_menu->addAction(tr("Quit Burnboard"), this, &TrayItem::quitRequested);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit clicked();
    });
}

TrayItem::~TrayItem() { delete m_menu; }

void TrayItem::show() {
    // Also without any tray yet: the icon appears when one starts.
    if (m_icon)
        m_icon->show();
}

void TrayItem::setEntries(const std::vector<MenuBarEntry>& entries, int requests) {
    m_entries = entries;
    m_requests = requests;
    m_toolTip = TrayTitle::menuBarTitleText(entries);
    QList<QImage> icons;
    for (int size : iconSizes)
        icons << TrayTitle::trayIcon(entries, size, requests);
    if (m_item) {
        m_item->setIcons(icons);
        m_item->setLabel(m_toolTip);
        // The panel shows the title above the lines: the lines said it again.
        m_item->setToolTip(QStringLiteral("Burnboard"), toolTipLines(entries, requests));
    } else {
        QIcon icon;
        for (const QImage& image : icons)
            icon.addPixmap(QPixmap::fromImage(image));
        m_icon->setIcon(icon);
        m_icon->setToolTip(toolTip());
    }
}

QRect TrayItem::geometry() const {
    if (m_icon)
        return m_icon->geometry();
    if (m_lastClick.isNull())
        return {};
    return QRect(m_lastClick, QSize(1, 1));
}

QString TrayItem::toolTip() const {
    return m_requests > 0 ? m_toolTip + QLatin1Char('\n') + TrayTitle::requestsText(m_requests) : m_toolTip;
}

} // namespace burnboard
