#include "StatusNotifierAdaptors.h"

#include "StatusNotifierItem.h"

#include <QTimer>

namespace burnboard {

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem* item)
    : QDBusAbstractAdaptor(item), m_item(item) {
    connect(item, &StatusNotifierItem::labelChanged, this, &StatusNotifierItemAdaptor::XAyatanaNewLabel);
    connect(item, &StatusNotifierItem::toolTipChanged, this, &StatusNotifierItemAdaptor::NewToolTip);
    connect(item, &StatusNotifierItem::iconChanged, this, &StatusNotifierItemAdaptor::NewIcon);
}

SniIconPixmaps StatusNotifierItemAdaptor::iconPixmap() const { return m_item->iconPixmaps(); }

SniToolTip StatusNotifierItemAdaptor::toolTip() const { return m_item->toolTip(); }

QString StatusNotifierItemAdaptor::label() const { return m_item->label(); }

void StatusNotifierItemAdaptor::Activate(int x, int y) {
    // Answer the call first: the popup may take a moment to build.
    QTimer::singleShot(0, m_item, [item = m_item, x, y] { emit item->activated(QPoint(x, y)); });
}

void StatusNotifierItemAdaptor::SecondaryActivate(int x, int y) { Activate(x, y); }

void StatusNotifierItemAdaptor::ContextMenu(int, int) {
    // Hosts show the exported menu themselves.
}

void StatusNotifierItemAdaptor::Scroll(int, const QString&) {}

DBusMenuAdaptor::DBusMenuAdaptor(QObject* menuObject, StatusNotifierItem* item)
    : QDBusAbstractAdaptor(menuObject), m_item(item) {}

QVariantMap DBusMenuAdaptor::properties(int id) {
    switch (id) {
    case rootId: return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
    case openId: return {{QStringLiteral("label"), tr("Open Burnboard")}};
    case quitId: return {{QStringLiteral("label"), tr("Quit Burnboard")}};
    default: return {};
    }
}

namespace {
QVariantMap only(const QVariantMap& all, const QStringList& names) {
    if (names.isEmpty())
        return all;
    QVariantMap some;
    for (const QString& name : names) {
        if (all.contains(name))
            some.insert(name, all.value(name));
    }
    return some;
}
} // namespace

uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                DBusMenuLayoutItem& layout) {
    layout = {parentId, only(properties(parentId), propertyNames), {}};
    if (parentId == rootId && recursionDepth != 0) {
        for (int id : {openId, quitId})
            layout.children << QVariant::fromValue(DBusMenuLayoutItem{id, only(properties(id), propertyNames), {}});
    }
    return 1; // the layout never changes
}

DBusMenuItemPropertiesList DBusMenuAdaptor::GetGroupProperties(const QList<int>& ids,
                                                               const QStringList& propertyNames) {
    DBusMenuItemPropertiesList list;
    for (int id : ids) {
        if (id >= rootId && id <= quitId)
            list << DBusMenuItemProperties{id, only(properties(id), propertyNames)};
    }
    return list;
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString& name) {
    return QDBusVariant(properties(id).value(name));
}

void DBusMenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    if (eventId != QStringLiteral("clicked"))
        return;
    // After the reply: quitting inside the call would leave the host without an answer.
    if (id == openId)
        QTimer::singleShot(0, m_item, &StatusNotifierItem::openRequested);
    else if (id == quitId)
        QTimer::singleShot(0, m_item, &StatusNotifierItem::quitRequested);
}

QList<int> DBusMenuAdaptor::EventGroup(const DBusMenuEventList& events) {
    QList<int> unknown;
    for (const DBusMenuEvent& event : events) {
        if (event.id < rootId || event.id > quitId)
            unknown << event.id;
        else
            Event(event.id, event.eventId, event.data, event.timestamp);
    }
    return unknown;
}

bool DBusMenuAdaptor::AboutToShow(int) { return false; }

QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    idErrors.clear();
    for (int id : ids) {
        if (id < rootId || id > quitId)
            idErrors << id;
    }
    return {};
}

} // namespace burnboard
