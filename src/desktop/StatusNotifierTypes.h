#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QList>
#include <QString>
#include <QVariantMap>

class QImage;

namespace burnboard {

// The D-Bus forms of the tray item (org.kde.StatusNotifierItem) and its menu
// (com.canonical.dbusmenu).

// One size of an icon: ARGB32 pixels in network byte order.
struct SniIconPixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;
    static SniIconPixmap fromImage(const QImage& image);
    bool operator==(const SniIconPixmap&) const = default;
};
using SniIconPixmaps = QList<SniIconPixmap>;

struct SniToolTip {
    QString iconName;
    SniIconPixmaps icons;
    QString title;
    QString description;
};

// A menu item and, for GetLayout, its children (each a variant holding a DBusMenuLayoutItem).
struct DBusMenuLayoutItem {
    int id = 0;
    QVariantMap properties;
    QVariantList children;
};

struct DBusMenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
using DBusMenuItemPropertiesList = QList<DBusMenuItemProperties>;

struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;

QDBusArgument& operator<<(QDBusArgument& argument, const SniIconPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniIconPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& toolTip);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event);

// Registers the types with Qt's D-Bus marshalling; safe to call more than once.
void registerStatusNotifierTypes();

} // namespace burnboard

Q_DECLARE_METATYPE(burnboard::SniIconPixmap)
Q_DECLARE_METATYPE(burnboard::SniToolTip)
Q_DECLARE_METATYPE(burnboard::DBusMenuLayoutItem)
Q_DECLARE_METATYPE(burnboard::DBusMenuItemProperties)
Q_DECLARE_METATYPE(burnboard::DBusMenuEvent)
