#include "TrayItem.h"

#include "StatusNotifierItem.h"
#include "TrayTitle.h"

#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace burnboard {

namespace {
QString toolTipLines(const std::vector<MenuBarEntry>& entries) {
    QStringList lines;
    for (const MenuBarEntry& entry : entries)
        lines << TrayTitle::menuBarTitleText({entry}).toHtmlEscaped();
    return lines.join(QStringLiteral("<br/>"));
}
} // namespace

TrayItem::TrayItem(QObject* parent) : QObject(parent) {
    if (StatusNotifierItem::isWatcherPresent()) {
        m_item = new StatusNotifierItem(QDBusConnection::sessionBus(), this);
        connect(m_item, &StatusNotifierItem::activated, this, [this](QPoint where) {
            m_lastClick = where;
            emit clicked();
        });
        connect(m_item, &StatusNotifierItem::openRequested, this, &TrayItem::openRequested);
        connect(m_item, &StatusNotifierItem::quitRequested, this, &TrayItem::quitRequested);
    } else {
        m_icon = new QSystemTrayIcon(this);
        m_menu = new QMenu;
        m_menu->addAction(QStringLiteral("Open Burnboard"), this, &TrayItem::openRequested);
        m_menu->addAction(QStringLiteral("Quit Burnboard"), this, &TrayItem::quitRequested);
        m_icon->setContextMenu(m_menu);
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                emit clicked();
        });
    }
    setEntries({});
}

TrayItem::~TrayItem() { delete m_menu; }

bool TrayItem::isSystemTrayAvailable() {
    return StatusNotifierItem::isWatcherPresent() || QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayItem::show() {
    if (m_icon)
        m_icon->show();
}

void TrayItem::setEntries(const std::vector<MenuBarEntry>& entries) {
    m_toolTip = TrayTitle::menuBarTitleText(entries);
    QList<QImage> icons;
    for (int size : iconSizes)
        icons << TrayTitle::trayIcon(entries, size);
    if (m_item) {
        m_item->setIcons(icons);
        m_item->setLabel(m_toolTip);
        m_item->setToolTip(m_toolTip, toolTipLines(entries));
    } else {
        QIcon icon;
        for (const QImage& image : icons)
            icon.addPixmap(QPixmap::fromImage(image));
        m_icon->setIcon(icon);
        m_icon->setToolTip(m_toolTip);
    }
}

QRect TrayItem::geometry() const {
    if (m_icon)
        return m_icon->geometry();
    if (m_lastClick.isNull())
        return {};
    return QRect(m_lastClick, QSize(1, 1));
}

QString TrayItem::toolTip() const { return m_toolTip; }

} // namespace burnboard
