#include "TrayItem.h"

#include "TrayTitle.h"

#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>

namespace burnboard {

TrayItem::TrayItem(QObject* parent) : QObject(parent), m_icon(new QSystemTrayIcon(this)), m_menu(new QMenu) {
    m_menu->addAction(QStringLiteral("Open Burnboard"), this, &TrayItem::openRequested);
    m_menu->addAction(QStringLiteral("Quit Burnboard"), this, &TrayItem::quitRequested);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit clicked();
    });
    setEntries({});
}

TrayItem::~TrayItem() { delete m_menu; }

bool TrayItem::isSystemTrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayItem::show() { m_icon->show(); }

void TrayItem::setEntries(const std::vector<MenuBarEntry>& entries) {
    const qreal ratio = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1;
    // Panels are usually dark; the label colour of the palette follows the desktop theme.
    const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
    m_icon->setIcon(QIcon(QPixmap::fromImage(TrayTitle::menuBarTitle(entries, text, ratio))));
    m_icon->setToolTip(TrayTitle::menuBarTitleText(entries));
}

QRect TrayItem::geometry() const { return m_icon->geometry(); }

QString TrayItem::toolTip() const { return m_icon->toolTip(); }

} // namespace burnboard
