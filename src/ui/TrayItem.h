#pragma once

#include "model/LeaderboardRow.h"

#include <QObject>
#include <QPoint>
#include <QRect>

#include <vector>

class QDBusServiceWatcher;
class QMenu;
class QSystemTrayIcon;

namespace burnboard {

class StatusNotifierItem;

// The item in the desktop's tray. Where a panel hosts StatusNotifierItems it is one of
// ours: a square avatar icon, the title as its label, the tool tip and a menu. Elsewhere it
// is an XEmbed icon (QSystemTrayIcon) with the same icon and tool tip. A click toggles the
// popup; the menu holds "Open Burnboard" and "Quit Burnboard".
class TrayItem : public QObject {
    Q_OBJECT
public:
    explicit TrayItem(QObject* parent = nullptr);
    ~TrayItem() override;

    void show();
    // `requests`: friend requests waiting for an answer, a badge on the icon.
    void setEntries(const std::vector<MenuBarEntry>& entries, int requests = 0);
    // Where the icon is on screen (or the point of the last click where the panel only
    // says that); empty when the platform does not say.
    QRect geometry() const;
    QString toolTip() const;
    // The D-Bus item, when a panel hosts one.
    StatusNotifierItem* statusNotifierItem() const { return m_item; }

    static constexpr int iconSizes[] = {16, 22, 32, 48};

signals:
    void clicked();
    void openRequested();
    void quitRequested();

private:
    void useStatusNotifierItem();
    void useSystemTrayIcon();

    StatusNotifierItem* m_item = nullptr;
    QDBusServiceWatcher* m_watcher = nullptr;
    std::vector<MenuBarEntry> m_entries;
    int m_requests = 0;
    QSystemTrayIcon* m_icon = nullptr;
    QMenu* m_menu = nullptr;
    QPoint m_lastClick;
    QString m_toolTip;
};

} // namespace burnboard
